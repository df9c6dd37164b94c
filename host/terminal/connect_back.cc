/*
 * Reads a [HOST:]PORT text into its two parts, shows it in messages and makes the TCP connection
 * to it. connectBack looks the name up, then tries the addresses in the order the lookup gave
 * them, each with a non-blocking connect that poll bounds, and returns the first socket that
 * connects. An empty host stands for this machine throughout. Failures come back as error values,
 * and when no address answers, the last one's error is reported.
 */
#include "host/terminal/connect_back.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "host/os/whole_number.h"

namespace vantrel {
namespace {

bool validPort(std::string_view port) {
  const std::optional<unsigned> value = wholeNumber<unsigned>(port);
  return value && *value >= 1 && *value <= 65535;
}

// Connects `fd` to `address` within `timeout`; 0 or the error number.
int connectWithin(int fd, const addrinfo& address, std::chrono::milliseconds timeout) {
  // Non-blocking only while connecting, so that poll can limit the wait; the saved flags are put
  // back before returning, whatever the outcome.
  const int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int error = 0;
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    error = errno;
    if (error == EINPROGRESS) {
      pollfd out{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&out, 1, static_cast<int>(timeout.count()));
      } while (ready < 0 && errno == EINTR);
      // poll wakes for a refused connection as well as for a made one. SO_ERROR tells them apart,
      // and its 0 replaces EINPROGRESS on success.
      socklen_t length = sizeof error;
      if (ready == 0) {
        error = ETIMEDOUT;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        error = errno;
      }
    }
  }
  ::fcntl(fd, F_SETFL, flags);
  return error;
}

}  // namespace

std::optional<PortAddress> parsePortAddress(std::string_view text) {
  PortAddress address;
  std::string_view port = text;
  if (text.starts_with('[')) {
    // For "[::1]:23" the mark is found at 4: the host is the 3 characters from 1, the port starts
    // at 6. A mark at 1 means empty brackets.
    const std::size_t close = text.find("]:");
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    address.host = text.substr(1, close - 1);
    port = text.substr(close + 2);
  } else if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
    address.host = text.substr(0, colon);
    port = text.substr(colon + 1);
    // The split is at the last colon, so "::1:23" leaves "::1" as host, and its colons refuse it.
    if (address.host.empty() || address.host.find(':') != std::string::npos) return std::nullopt;
  }
  if (!validPort(port)) return std::nullopt;
  address.port = port;
  return address;
}

std::string shownAddress(const PortAddress& address) {
  if (address.host.empty()) return "port " + address.port;
  if (address.host.find(':') != std::string::npos) return "[" + address.host + "]:" + address.port;
  return address.host + ":" + address.port;
}

OsResult<FileDescriptor> connectBack(const PortAddress& address,
                                     std::chrono::milliseconds timeout) {
  const std::string operation = "connect to " + shownAddress(address);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  // Without AI_PASSIVE, a null host makes getaddrinfo give the loopback addresses.
  const int lookup = ::getaddrinfo(address.host.empty() ? nullptr : address.host.c_str(),
                                   address.port.c_str(), &hints, &found);
  if (lookup != 0) {
    // errno has a meaning here only for EAI_SYSTEM.
    return OsError{operation, {}, lookup == EAI_SYSTEM ? errno : 0, ::gai_strerror(lookup)};
  }
  int error = ECONNREFUSED;
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    // A new socket for each address, as the family may differ from one to the next.
    FileDescriptor socket(::socket(each->ai_family, each->ai_socktype | SOCK_CLOEXEC, 0));
    if (!socket.valid()) {
      error = errno;
      continue;
    }
    error = connectWithin(socket.get(), *each, timeout);
    if (error == 0) {
      ::freeaddrinfo(found);
      int on = 1;
      ::setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return socket;
    }
  }
  ::freeaddrinfo(found);
  return OsError{operation, {}, error, std::strerror(error)};
}

}  // namespace vantrel
