#include "host/os/link_io.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {
namespace {

enum class Way { in, out };

// Makes `call` again after EINTR and turns what it returned into a Transfer.
template <typename Call>
OsResult<Transfer> transfer(Way way, std::size_t size, Call call) {
  const char* operation = way == Way::in ? "read" : "write";
  for (;;) {
    const ssize_t n = call();
    // A write that takes nothing and names no reason would be made again for ever.
    if (n == 0 && way == Way::out && size > 0) return OsError{operation, {}, EIO, "wrote nothing"};
    if (n >= 0) return Transfer{static_cast<std::size_t>(n), false};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Transfer{0, true};
    if (errno != EINTR) return osError(operation);
  }
}

}  // namespace

OsResult<Transfer> readNow(int fd, std::span<char> into) {
  return transfer(Way::in, into.size(), [&] { return ::read(fd, into.data(), into.size()); });
}

OsResult<Transfer> receiveNow(int fd, std::span<char> into) {
  return transfer(Way::in, into.size(),
                  [&] { return ::recv(fd, into.data(), into.size(), MSG_DONTWAIT); });
}

OsResult<Transfer> writeNow(int fd, std::string_view bytes) {
  return transfer(Way::out, bytes.size(), [&] { return ::write(fd, bytes.data(), bytes.size()); });
}

OsResult<Transfer> sendNow(int fd, std::string_view bytes) {
  return transfer(Way::out, bytes.size(), [&] {
    return ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  });
}

}  // namespace vantrel
