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

}  // namespace vantrel
