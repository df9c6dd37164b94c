/*
 * Moves bytes between descriptors and strings, and replaces, syncs, renames, removes and locks
 * files, turning errno into an OsError where a call fails. The loops around reads and writes start
 * again after EINTR, so callers see only a count or a real error. Helpers that get just a
 * descriptor cannot name the file; the whole-file functions add the path with as().
 * replaceWholeFile joins most of the parts in a fixed order: check, sweep, new file, write,
 * permissions, sync, close, rename.
 */
#include "host/os/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "host/os/file_beside.h"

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

namespace {

OsError tooLarge(std::uint64_t limit, const std::filesystem::path& path = {}) {
  return OsError{"read", path, EFBIG, "larger than " + std::to_string(limit) + " bytes"};
}

// Everything left to read from `fd`; more than `limit` bytes is an error (tooLarge, without
// a path: the caller names the file).
OsResult<std::string> readToEnd(int fd, std::uint64_t limit) {
  std::string text;
  char block[16 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      // The text never grows past `limit`, so the subtraction cannot wrap, while a sum could when
      // the limit is UINT64_MAX. With limit 4 and nothing read yet, a block of 4 bytes is taken
      // and one of 5 is refused.
      if (static_cast<std::uint64_t>(n) > limit - text.size()) return tooLarge(limit);
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return text;
    } else if (errno != EINTR) {
      return osError("read");
    }
  }
}

}  // namespace

OsResult<std::string> readAll(int fd) {
  return readToEnd(fd, UINT64_MAX);
}

OsResult<std::string> readStart(int fd, std::size_t most) {
  std::string text(most, '\0');
  std::size_t size = 0;
  // One read may bring less than was asked for, so it goes on until the buffer is full or the file
  // ends. Reading by offset leaves the descriptor's own position where it was.
  while (size < text.size()) {
    OsResult<std::size_t> got = readSomeAt(
        fd, size, std::as_writable_bytes(std::span(text.data() + size, text.size() - size)));
    if (!got) return got.error();
    if (*got == 0) break;
    size += *got;
  }
  text.resize(size);
  return text;
}

OsResult<std::string> readWholeFile(const std::filesystem::path& path, std::uint64_t limit) {
  OsResult<RegularFile> file = openRegular(path);
  if (!file) return file.error();
  // Spares reading a file already known to be too large. readToEnd gets the limit as well, because
  // the size may be out of date or, as for files in /proc, given as 0.
  if (file->size > limit) return tooLarge(limit, path);
  OsResult<std::string> text = readToEnd(file->fd.get(), limit);
  if (!text) return text.error().as("read", path);
  return text;
}

namespace {

// Whether this process may write the regular file at `path`, as `found`: the system lets it,
// and someone may (a file that no one may write is read-only for root too, who may write any).
bool mayWrite(const std::filesystem::path& path, const struct stat& found) {
  // Mode 0444 has none of the 0222 bits and is refused before the system is asked. AT_EACCESS asks
  // for the effective user, the one an open would be judged by, not the real one.
  return (found.st_mode & 0222) != 0 && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace

OsStatus replaceWholeFile(const std::filesystem::path& path, std::string_view content) {
  // lstat looks at the name itself, so a link is not judged by its target. When nothing is there
  // lstat fails and the write goes ahead.
  if (struct stat found;
      ::lstat(path.c_str(), &found) == 0 && S_ISREG(found.st_mode) && !mayWrite(path, found)) {
    return OsError{"write", path, EACCES, "the file is read-only"};
  }
  static_cast<void>(removeLeftoversBeside(path));
  std::filesystem::path created;
  OsResult<FileDescriptor> fd = createBeside(path, created);
  if (!fd) return fd.error();
  OsStatus done = writeAll(fd->get(), content);
  struct stat replaced;
  // The mode is set on the new file before the rename, so the name never shows the content under
  // other permissions. The mask keeps only the permission bits: a set-user-ID file of mode 04755
  // is replaced by one of 0755.
  if (done && ::lstat(path.c_str(), &replaced) == 0 && S_ISREG(replaced.st_mode) &&
      ::fchmod(fd->get(), replaced.st_mode & 0777) != 0) {
    done = osError("chmod", created);
  }
  if (done) {
    // Must come before the rename: otherwise a crash could leave `path` naming a file whose bytes
    // never reached the disk.
    if (OsStatus synced = syncFile(fd->get()); !synced) done = synced.error().as("sync", created);
  }
  // Closes after a failure too, but then keeps the earlier error, which is the cause.
  if (OsStatus closed = fd->close(); done && !closed) done = closed;
  if (done) {
    if (OsStatus renamed = renameFile(created, path); !renamed) {
      done = renamed.error().as("rename", path);
    }
  }
  // The result is dropped so that the caller learns of the first failure, not of the clean-up.
  if (!done) static_cast<void>(removeFile(created));
  return done;
}

OsStatus writeWholeFileAt(const std::filesystem::path& path, std::string_view bytes) {
  OsResult<FileDescriptor> fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd) return fd.error();
  OsStatus written = writeAll(fd->get(), bytes);
  if (written.ok()) written = fd->close();
  if (!written.ok()) return written.error().as("write", path);
  return {};
}

OsStatus truncateFile(int fd, std::uint64_t size) {
  while (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    if (errno != EINTR) return osError("truncate");
  }
  return {};
}

OsResult<std::uint64_t> fileSize(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return osError("read");
  return static_cast<std::uint64_t>(info.st_size);
}

OsStatus syncFile(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return osError("sync");
  }
  return {};
}

OsStatus syncDirectory(const std::filesystem::path& dir) {
  // Names live in the directory, so syncing a file does not cover its rename; O_DIRECTORY makes
  // the open fail on anything else.
  OsResult<FileDescriptor> fd = openFile(dir, O_RDONLY | O_DIRECTORY);
  if (!fd) return fd.error();
  if (OsStatus synced = syncFile(fd->get()); !synced) return synced.error().as("flush", dir);
  return {};
}

OsStatus renameFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return osError("rename", from);
  return {};
}

OsStatus removeFile(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return osError("remove", path);
  return {};
}

OsResult<bool> tryLockFile(int fd, bool shared) {
  for (;;) {
    // LOCK_NB turns a wait into EWOULDBLOCK, reported as false. Shared locks stand together; an
    // exclusive one stands against both kinds.
    if (::flock(fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    if (errno != EINTR) return osError("lock");
  }
}

}  // namespace vantrel
