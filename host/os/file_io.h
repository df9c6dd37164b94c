// Reading and writing whole files and whole byte strings through descriptors, and what is
// done to files as a whole: the one write-all loop, the one whole-file reader, the one
// replace, sync, rename, remove and lock of the hosts.
// Failures follow host/os/os_error.h. For blocking descriptors (files, and pipes or
// terminals the caller lets block); a link that must never wait goes through
// host/os/link_io.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "host/os/file_descriptor.h"
#include "host/os/os_error.h"

namespace vantrel {

// Writes `bytes` once, as far as the system takes them; returns how many it took (at least
// one when `bytes` is not empty). Made again after EINTR.
OsResult<std::size_t> writeSome(int fd, std::string_view bytes);

// Writes all of `bytes`, calling `landed(n)` after each part of n bytes is written (a file
// that counts what surely reached it). On a failure the bytes before it have been written.
template <typename Landed>
OsStatus writeAll(int fd, std::string_view bytes, Landed landed) {
  while (!bytes.empty()) {
    OsResult<std::size_t> n = writeSome(fd, bytes);
    if (!n) return n.error();
    bytes.remove_prefix(*n);
    landed(*n);
  }
  return {};
}
inline OsStatus writeAll(int fd, std::string_view bytes) {
  return writeAll(fd, bytes, [](std::size_t) {});
}

// Reads up to into.size() bytes at `offset` once; returns how many were read, 0 at the end
// of the file. Made again after EINTR.
OsResult<std::size_t> readSomeAt(int fd, std::uint64_t offset, std::span<std::byte> into);

// Everything left to read from `fd`, to its end.
OsResult<std::string> readAll(int fd);

// The first `most` bytes of the file open on `fd` (all of it when it is shorter), read from
// its start.
OsResult<std::string> readStart(int fd, std::size_t most);

// The whole of the regular file at `path`. Anything else (a directory, a pipe, a device)
// is an error, found without blocking: the hosts never wait on a file they read. So is a
// file of more than `limit` bytes ("larger than N bytes", EFBIG), found before it is read
// when it is that large already, and after `limit` + 1 bytes when it grows meanwhile.
OsResult<std::string> readWholeFile(const std::filesystem::path& path,
                                    std::uint64_t limit = UINT64_MAX);

// Makes the file at `path` hold `content` and nothing else, whole or not at all: the bytes
// go into a new file beside it, which reaches the disk (fsync) before it is renamed over
// `path`. Whatever stands at `path` (a file, a symbolic link, a pipe) is replaced, never
// opened or followed, so a link cannot make the write land elsewhere; a directory there
// stays, and is an error, as is a regular file that this process may not write or that no
// one may (made read-only: it is left as it is, by root too). On any failure (a full disk, a
// read-only directory) `path` is as it was and the new file is gone. The file takes the
// permission bits of the regular file it replaces, else 0666 less the umask. New files
// beside `path` that writers killed half way left are removed first (host/os/file_beside.h).
OsStatus replaceWholeFile(const std::filesystem::path& path, std::string_view content);

// Creates the file at `path`, or empties it, and writes `bytes` into it, in place and
// without waiting for the disk: for files that a failure may leave cut short without harm
// (snapshots, a test's fixtures), where replaceWholeFile's new file and fsync would cost
// more than they save. A failure names the file, and a failed close counts as not written.
OsStatus writeWholeFileAt(const std::filesystem::path& path, std::string_view bytes);

// Cuts (or extends) the file open on `fd` to `size` bytes.
OsStatus truncateFile(int fd, std::uint64_t size);

// The size of the file open on `fd`, now.
OsResult<std::uint64_t> fileSize(int fd);

// Makes what was written to `fd` reach the disk.
OsStatus syncFile(int fd);
// Makes the entries of the directory `dir` (files made, renamed or removed in it) reach the
// disk.
OsStatus syncDirectory(const std::filesystem::path& dir);

// Renames `from` to `to`, replacing whatever stands at `to` (but a directory).
OsStatus renameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes the file at `path`; one that is not there is no failure.
OsStatus removeFile(const std::filesystem::path& path);

// Takes the exclusive lock (flock), or a shared one, on the file open on `fd` when no one
// else holds one that stands against it: true when taken, false when another descriptor
// holds it; an error where the file system cannot tell. Never waits.
OsResult<bool> tryLockFile(int fd, bool shared = false);

}  // namespace vantrel
