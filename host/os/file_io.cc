#include "host/os/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel {

OsResult<std::size_t> writeSome(int fd, std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0 || bytes.empty()) return static_cast<std::size_t>(n);
    if (n == 0) errno = EIO;  // a write that takes nothing would loop for ever
    if (errno != EINTR) return osError("write");
  }
}

OsResult<std::size_t> readSomeAt(int fd, std::uint64_t offset, std::span<std::byte> into) {
  for (;;) {
    const ssize_t n = ::pread(fd, into.data(), into.size(), static_cast<off_t>(offset));
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return osError("read");
  }
}

OsResult<std::string> readAll(int fd) {
  std::string text;
  char block[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return osError("read");
    }
  }
}

OsResult<std::string> readWholeFile(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a named pipe waits for a writer otherwise.
  OsResult<FileDescriptor> fd = openFile(path, O_RDONLY | O_NONBLOCK);
  if (!fd) return fd.error();
  struct stat info;
  if (::fstat(fd->get(), &info) != 0) return osError("read", path);
  if (!S_ISREG(info.st_mode)) {
    const int code = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return OsError{"read", path, code, code == EISDIR ? "is a directory" : "not a regular file"};
  }
  OsResult<std::string> text = readAll(fd->get());
  if (!text) return OsError{"read", path, text.error().code, text.error().reason};
  return text;
}

OsStatus writeWholeFileAt(const std::filesystem::path& path, std::string_view bytes) {
  OsResult<FileDescriptor> fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  OsStatus written = writeAll(fd->get(), bytes);
  if (written.ok()) written = fd->close();
  if (!written.ok()) return OsError{"write", path, written.error().code, written.error().reason};
  return {};
}

OsStatus truncateFile(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return osError("truncate");
  }
  return {};
}

}  // namespace vantrel
