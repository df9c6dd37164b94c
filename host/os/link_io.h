// Reading and writing a link that must never keep the process waiting: the caller's
// connection (a socket, a terminal, a pipe) and the pipes that wake a waiting host.
//
// One policy for every link, as for everything in host/os: a call interrupted by a signal
// (EINTR) is made again; a link that has no bytes for a read or no room for a write now
// (EAGAIN) is no failure, and the Transfer says so; everything else (EPIPE, a reset, EIO)
// is the OsError of host/os/os_error.h. A write to a socket never raises SIGPIPE: a peer
// that went away is the EPIPE failure.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/os/os_error.h"

namespace vantrel {

// What a read or write that never waits did.
struct Transfer {
  std::size_t bytes = 0;   // how many bytes went through
  bool wouldWait = false;  // none did: nothing has come (a read) or the link is full (a write)

  // A read that moved nothing without having to wait: the input ended.
  bool ended() const { return bytes == 0 && !wouldWait; }
};

// Reads up to into.size() bytes from `fd` (which is non-blocking, or readable now).
OsResult<Transfer> readNow(int fd, std::span<char> into);
// Reads up to into.size() bytes from the socket `fd`, without waiting whatever its flags.
OsResult<Transfer> receiveNow(int fd, std::span<char> into);
// Writes as much of `bytes` as `fd` (non-blocking) takes now.
OsResult<Transfer> writeNow(int fd, std::string_view bytes);
// Sends as much of `bytes` as the socket `fd` takes now, without waiting whatever its flags.
OsResult<Transfer> sendNow(int fd, std::string_view bytes);

}  // namespace vantrel
