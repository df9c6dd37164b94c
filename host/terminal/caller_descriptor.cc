/*
 * Asks the kernel what a descriptor is and answers with a phrase that completes a message, or with
 * nothing when the descriptor will do. Both checks start with fstat, so a closed descriptor or a
 * wrong kind of file is named before any socket question is put. Sockets then go through one
 * shared helper, and the access mode is looked at last. Nothing is kept between calls, and the
 * descriptor is only queried, not changed or closed.
 */
#include "host/terminal/caller_descriptor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace vantrel {
namespace {

// What the file behind `info` is, with its article.
std::string kindOf(const struct stat& info) {
  switch (info.st_mode & S_IFMT) {
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a pipe";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFREG:
      return "a regular file";
    case S_IFSOCK:
      return "a socket";
    default:
      return "a special file";
  }
}

// The type comes first because a connected datagram socket has a peer too and would pass
// getpeername. Listening is asked before the peer, since a listener has none and would otherwise
// get the less exact answer.
std::optional<std::string> whyNotAConnectedStream(int fd) {
  int type = 0;
  socklen_t length = sizeof type;
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) {
    return "cannot be asked its type (" + std::string(std::strerror(errno)) + ")";
  }
  if (type != SOCK_STREAM) return "is a datagram socket, not a connected stream socket";
  int listening = 0;
  length = sizeof listening;
  if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening != 0) {
    return "is a listening socket, not a connected stream socket";
  }
  sockaddr_storage peer{};
  length = sizeof peer;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) {
    return "is a socket that is not connected";
  }
  return std::nullopt;
}

// Whether `fd`'s access mode allows reading (or writing).
bool openFor(int fd, bool reading) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  const int access = flags & O_ACCMODE;
  // The mode is compared whole, not tested as a bit: O_RDONLY is commonly 0, which no mask can
  // find.
  return access == O_RDWR || access == (reading ? O_RDONLY : O_WRONLY);
}

}  // namespace

bool isOpenDescriptor(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

std::optional<std::string> whyNotACallerSocket(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "is not open";
  if (!S_ISSOCK(info.st_mode)) return "is " + kindOf(info) + ", not a connected stream socket";
  if (auto why = whyNotAConnectedStream(fd)) return why;
  if (!openFor(fd, true) || !openFor(fd, false)) return "is not open for reading and writing";
  return std::nullopt;
}

std::optional<std::string> whyNotACallerStream(int fd, bool forReading) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return "is not open";
  // A directory can be opened read-only, so the access check alone would accept it as input.
  if (S_ISDIR(info.st_mode)) return "is a directory";
  if (S_ISSOCK(info.st_mode)) {
    if (auto why = whyNotAConnectedStream(fd)) return why;
  }
  if (!openFor(fd, forReading)) {
    return forReading ? "is not open for reading" : "is not open for writing";
  }
  return std::nullopt;
}

}  // namespace vantrel
