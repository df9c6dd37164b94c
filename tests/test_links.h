// The links a caller reaches the door by, made for tests: a pseudo-terminal whose caller's
// side the test holds (and a look at its mode), a TCP listener on a free loopback port, and a
// socket pair whose one end takes little before it is full (a slow link).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>

#include <chrono>
#include <cstring>
#include <utility>

#include "host/os/file_descriptor.h"

namespace vantrel::test {

// A pseudo-terminal of `rows` x `columns` (0 x 0: a size nobody set). Neither end becomes
// anybody's controlling terminal, so its going away is seen as EIO, not SIGHUP; both are
// closed on exec. Invalid ends where the system has no pseudo-terminals.
struct PseudoTerminal {
  explicit PseudoTerminal(unsigned short rows = 25, unsigned short columns = 80) {
    int masterFd = -1, slaveFd = -1;
    winsize size{rows, columns, 0, 0};
    if (::openpty(&masterFd, &slaveFd, nullptr, nullptr, &size) != 0) return;
    master = FileDescriptor(masterFd);
    slave = FileDescriptor(slaveFd);
    ::fcntl(masterFd, F_SETFD, FD_CLOEXEC);
    ::fcntl(slaveFd, F_SETFD, FD_CLOEXEC);
  }
  bool valid() const { return master.valid() && slave.valid(); }
  FileDescriptor master;  // the caller's side
  FileDescriptor slave;   // the program's side
};

// Whether two terminal modes are the same in every flag and control character: a terminal
// left as it was found.
inline bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A TCP listener on a free loopback port.
struct LoopbackListener {
  LoopbackListener() {
    socket = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(::listen(socket.get(), 4), 0);
    ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  // The next connection, or an invalid descriptor after `limit`.
  FileDescriptor accept(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    pollfd ready{socket.get(), POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return {};
    return FileDescriptor(::accept4(socket.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }
  FileDescriptor connect() const {
    FileDescriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(client.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return client;
  }
  FileDescriptor socket;
  int port = 0;
};

// Both ends of a TCP connection over the loopback: the caller's, and the one a BBS hands its
// door.
inline std::pair<FileDescriptor, FileDescriptor> loopbackConnection() {
  LoopbackListener listener;
  FileDescriptor client = listener.connect();
  return {std::move(client), listener.accept()};
}

// A connected pair of local stream sockets; the second's send buffer holds only a few pages'
// worth, so a writer to it soon finds it full when nobody reads the first.
inline std::pair<FileDescriptor, FileDescriptor> slowSocketPair() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  int small = 4096;
  ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

}  // namespace vantrel::test
