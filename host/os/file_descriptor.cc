/*
 * Opens, checks and closes the hosts' descriptors, and fills missing standard ones at start-up.
 * openFile tries again after EINTR; openRegular builds on it and then examines the open
 * descriptor, not the path, so the file that was checked is the file handed back.
 */
#include "host/os/file_descriptor.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

namespace vantrel {

OsStatus FileDescriptor::close() {
  // Emptied before the system call, so that neither a second close() nor the destructor closes the
  // same number again, even when this close fails.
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

OsResult<RegularFile> openRegular(const std::filesystem::path& path, int flags, mode_t mode) {
  OsResult<FileDescriptor> fd = openFile(path, flags | O_NONBLOCK, mode);
  if (!fd) return fd.error();
  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) return osError("read", path);
  // A directory can be opened read-only without an error, so EISDIR has to be made here.
  if (S_ISDIR(info.st_mode)) return OsError{"read", path, EISDIR, "is a directory"};
  if (!S_ISREG(info.st_mode)) return OsError{"read", path, EINVAL, "not a regular file"};
  return RegularFile{std::move(*fd), static_cast<std::uint64_t>(info.st_size)};
}

bool isRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

bool holdStandardDescriptors() {
  // Upwards from 0, so that everything below `fd` is open by the time it is tried: with 0 and 2
  // missing, 0 is filled first, then 2.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is `fd` itself.
    const int held = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (held != fd) return false;
  }
  return true;
}

}  // namespace vantrel
