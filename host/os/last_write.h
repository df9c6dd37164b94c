// The last write of a process that a fatal signal ends: bytes gathered in memory for a file
// (the trace's tail) that would be lost with the process. The part that gathers them sets
// one function here; a host's fatal-signal path calls writeLastWrite() before the process
// ends. Both run as a signal handler runs: only calls that are safe in one, no allocation,
// no lock, errno left as it was.
#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

using LastWrite = void (*)();

// From now on writeLastWrite() calls `write`; nothing, with nullptr.
void setLastWrite(LastWrite write);

// Calls the function set, if any.
void writeLastWrite();

// Writes all of `bytes` at `offset` of the file open on `fd` as a signal handler may: bare
// system calls, made again after EINTR; any other failure ends it. True when all went.
bool writeAtInSignalHandler(int fd, std::string_view bytes, std::uint64_t offset);

}  // namespace vantrel
