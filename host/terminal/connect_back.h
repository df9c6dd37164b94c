// A door's connection to a port that its BBS listens on for it: the BBS passes the caller's
// session on to whoever connects there (`--connect [HOST:]PORT`).
//
// HOST is a name or an address, an IPv6 address in brackets ("[::1]:2323"); without one the
// door connects to this machine (the loopback addresses).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "host/os/file_descriptor.h"

namespace vantrel {

struct PortAddress {
  std::string host;  // empty: this machine
  std::string port;  // 1 to 65535, digits only
};

// Nothing when `text` is not [HOST:]PORT.
std::optional<PortAddress> parsePortAddress(std::string_view text);

// "HOST:PORT" as a message shows it.
std::string shownAddress(const PortAddress& address);

// A connected TCP socket (close-on-exec, with Nagle's delay off, so that a prompt's small
// redraws go out as they are made), or why there is none ("cannot connect to HOST:PORT: ...").
// Each address of the name is tried in turn, each for at most `timeout`.
OsResult<FileDescriptor> connectBack(const PortAddress& address, std::chrono::milliseconds timeout);

}  // namespace vantrel
