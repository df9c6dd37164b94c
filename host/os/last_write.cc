/*
 * Holds one function pointer in a lock-free atomic that a signal handler can load and call, and
 * gives such a function a write loop at a given offset.
 */
#include "host/os/last_write.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vantrel {
namespace {

std::atomic<LastWrite> gLastWrite{nullptr};
static_assert(std::atomic<LastWrite>::is_always_lock_free);

}  // namespace

void setLastWrite(LastWrite write) {
  gLastWrite.store(write);
}

void writeLastWrite() {
  const int savedErrno = errno;
  if (LastWrite write = gLastWrite.load()) write();
  errno = savedErrno;
}

bool writeAtInSignalHandler(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, since nothing would move on and the loop could spin; bytes
    // written by earlier rounds stay in the file.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace vantrel
