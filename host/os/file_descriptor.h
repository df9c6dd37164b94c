// An open file descriptor, closed when it goes, and the one way the hosts open a file.
// Failures follow host/os/os_error.h.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <utility>

#include "host/os/os_error.h"

namespace vantrel {

class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  // A swap, not a close here: the descriptor this one held goes with `other`, which closes
  // it when it goes, so a move never has a close error to drop.
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now. A failed close can mean a write that did not land, so it is reported; the
  // descriptor is gone either way (Linux never keeps it open after close).
  OsStatus close();
  // Closes now, when nothing written through it matters any more (a connection hung up on
  // purpose). Nothing once closed.
  void reset() { static_cast<void>(close()); }
  // Gives up ownership: the caller closes the descriptor.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// Descriptors 0, 1 and 2 that the process was started without are held by /dev/null, so
// that no file opened later takes one of them and is read as standard input or written
// with what goes to standard output or error. Call it first thing in main. False when
// /dev/null cannot be opened.
bool holdStandardDescriptors();

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_APPEND...), always also
// O_CLOEXEC and O_NOCTTY: no descriptor of a host leaks into another program, and no file
// opened becomes the controlling terminal. `mode` is for a file that O_CREAT makes.
OsResult<FileDescriptor> openFile(const std::filesystem::path& path, int flags, mode_t mode = 0644);

// A regular file, open, and its size when it was opened.
struct RegularFile {
  FileDescriptor fd;
  std::uint64_t size = 0;
};

// Opens the regular file at `path` as openFile does, never waiting: O_NONBLOCK is added, so a
// named pipe in the file's place is refused at once instead of waiting for a writer (on a
// regular file the flag changes nothing). Anything but a regular file is an error:
// "cannot read 'NAME': is a directory" (EISDIR) or "...: not a regular file" (EINVAL); a
// symbolic link too when `flags` holds O_NOFOLLOW (ELOOP, from the open).
OsResult<RegularFile> openRegular(const std::filesystem::path& path, int flags = O_RDONLY,
                                  mode_t mode = 0644);

// Whether `fd` is open on a regular file (not a terminal, a pipe, a socket or a device).
bool isRegularFile(int fd);

}  // namespace vantrel
