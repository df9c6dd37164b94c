#include "host/os/file_beside.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "host/os/file_io.h"

namespace vantrel {
namespace {

constexpr std::string_view kNewMark = ".new-";

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

bool isNewFileBeside(std::string_view name, std::string_view target) {
  if (name.size() <= 1 + target.size() + kNewMark.size() || name[0] != '.') return false;
  name.remove_prefix(1);
  if (!name.starts_with(target)) return false;
  name.remove_prefix(target.size());
  if (!name.starts_with(kNewMark)) return false;
  name.remove_prefix(kNewMark.size());
  const std::size_t dash = name.find('-');
  return dash != std::string_view::npos && allDigits(name.substr(0, dash)) &&
         allDigits(name.substr(dash + 1));
}

OsResult<FileDescriptor> createBeside(const std::filesystem::path& path,
                                      std::filesystem::path& created) {
  static unsigned counter = 0;
  for (int attempt = 0;; ++attempt) {
    created = path;
    std::string name = ".";
    name += path.filename().string();
    name += std::string(kNewMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    created.replace_filename(name);
    OsResult<FileDescriptor> fd = openFile(created, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!fd) {
      if (fd.error().code != EEXIST || attempt == 100) return fd;
      continue;
    }
    // A sweep may have found the file in the moment before the lock: it holds it, or has
    // removed it already. Then another name. A lock that cannot be tried at all (a file
    // system without locks) does not stop the write.
    struct stat info {};
    const OsResult<bool> locked = tryLockFile(fd->get());
    const bool swept =
        (locked && !*locked) || (::fstat(fd->get(), &info) == 0 && info.st_nlink == 0);
    if (!swept || attempt == 100) return fd;
  }
}

std::size_t removeLeftoversBeside(const std::filesystem::path& path) {
  const std::filesystem::path dir = path.parent_path().empty() ? "." : path.parent_path();
  const std::string target = path.filename().string();
  std::error_code error;
  std::filesystem::directory_iterator entries(dir, error);
  std::size_t removed = 0;
  for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    const std::filesystem::path leftover = entries->path();
    if (!isNewFileBeside(leftover.filename().string(), target)) continue;
    // Read-only and shared: enough to learn whether the writer's lock is held, on NFS too,
    // and no pipe or link in the leftover's place is waited on or followed.
    OsResult<FileDescriptor> fd = openFile(leftover, O_RDONLY | O_NONBLOCK | O_NOFOLLOW);
    if (!fd) continue;
    struct stat opened {
    }, named{};
    if (::fstat(fd->get(), &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (OsResult<bool> locked = tryLockFile(fd->get(), true); !locked || !*locked) continue;
    // Still the file that was locked: no other has taken the name meanwhile.
    if (::lstat(leftover.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      continue;
    }
    if (::unlink(leftover.c_str()) == 0) ++removed;
  }
  return removed;
}

}  // namespace vantrel
