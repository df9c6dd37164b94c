// The last write of a process that a fatal signal ends: bytes gathered in memory for a file
// (the trace's tail) that would be lost with the process. The part that gathers them sets
// one function here; a host's fatal-signal path calls writeLastWrite() before the process
// ends. Both run as a signal handler runs: only calls that are safe in one, no allocation,
// no lock, errno left as it was.
#pragma once

namespace vantrel {

using LastWrite = void (*)();

// From now on writeLastWrite() calls `write`; nothing, with nullptr.
void setLastWrite(LastWrite write);

// Calls the function set, if any.
void writeLastWrite();

}  // namespace vantrel
