// The last steps of a run: from the moment the plug-in has given control back, the run
// finishes and exits 0 whatever hang-up signal comes. A board may send SIGHUP (or SIGTERM)
// as soon as the door's connection ends, a normal end included. The signal watch
// (host/terminal/signal_watch.h) takes SIGHUP, SIGTERM, SIGINT and SIGPIPE over for the run
// and puts back what it found as it goes; so, just before the watch begins, those four are
// set to be ignored, and once the watch has gone a late one is dropped instead of ending
// the process by that signal (SIGPIPE ignored: a write to a closed output fails instead).
// The moments before the watch begins are the same: a hang-up there is seen by the run as
// the end of its input or a failed write.
#pragma once

namespace vantrel {

// Ignores SIGHUP, SIGTERM, SIGINT and SIGPIPE from now on but while a signal watch lives.
// Call it just before the host that watches the signals is made.
void ignoreHangUpsBeyondTheRun();

}  // namespace vantrel
