// The last steps of a run that has ended: from the moment the plug-in has given control back,
// the run finishes and exits 0 whatever signal comes. A board may send SIGHUP (or SIGTERM)
// as soon as the door's connection ends, a normal end included; the signal watch puts the
// signals' default actions back as it goes, and such a signal in the steps after that (the
// watch's own restore, the closing of the connection, the exit) would end the process by
// that signal instead. So every signal that can be held is held until the process exits,
// when the system drops what is held: only SIGKILL and SIGSTOP (which no process can hold)
// and the faults of the process itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS,
// SIGABRT) still act. A wait in those steps (the closing bytes' short chance to go out) is
// bounded on its own, and no longer cut short by a signal.
#pragma once

namespace vantrel {

// Holds, from now until the process exits, every signal that may be held and is no fault
// of the process. Call it once the run has ended, before the host that watches the signals
// goes.
void holdSignalsUntilExit();

}  // namespace vantrel
