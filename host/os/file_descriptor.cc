#include "host/os/file_descriptor.h"

#include <fcntl.h>

#include <cerrno>

namespace vantrel {

OsStatus FileDescriptor::close() {
  const int fd = std::exchange(fd_, -1);
  // Not made again after EINTR: on Linux the descriptor is closed by then, and might
  // already be another file's.
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) return osError("close");
  return {};
}

OsResult<FileDescriptor> openFile(const std::filesystem::path& path, int flags, mode_t mode) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
    if (fd >= 0) return FileDescriptor(fd);
    if (errno != EINTR) return osError("open", path);
  }
}

bool holdStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held != fd) return false;
  }
  return true;
}

}  // namespace vantrel
