// What may carry a caller's session: each kind of descriptor, made for real.
#include "host/terminal/caller_descriptor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "tests/test_links.h"

namespace vantrel {
namespace {

using test::LoopbackListener;

// Connecting a UDP socket sends nothing and only records the peer, so no one needs to listen on
// the port. It does make getpeername succeed, which leaves the socket type as the one ground for
// refusing it.
FileDescriptor datagramSocket(bool connected) {
  FileDescriptor socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (connected) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(9);
    EXPECT_EQ(::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  return socket;
}

// Each refused descriptor stops at a different check, and the whole phrase is compared, so
// changing the order of the checks shows up here as a changed reason.
TEST(CallerDescriptorTest, OnlyAConnectedStreamSocketCarriesACallerAsASocket) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  // Both numbers go to their owners before socketpair fills the same array again.
  FileDescriptor pipeRead(fds[0]), pipeWrite(fds[1]);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  FileDescriptor pairA(fds[0]), pairB(fds[1]);
  LoopbackListener listener;
  // Both ends stay in scope until the test ends, so the connection is still whole when it is
  // checked.
  auto [client, served] = test::loopbackConnection();
  FileDescriptor unixStream(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  FileDescriptor directory(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Open for reading and writing, so that its kind, not its access mode, is what gets it refused.
  FileDescriptor null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  FileDescriptor udp = datagramSocket(false), connectedUdp = datagramSocket(true);
  FileDescriptor closed(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // The number is read before the reset gives it up. Nothing may open a descriptor between here
  // and the loop: the system hands out the lowest free number, and this case could then find an
  // open file.
  const int closedFd = closed.get();
  closed.reset();

  const struct {
    const char* what;
    int fd;
    // Nothing here means that the descriptor is to be accepted.
    std::optional<std::string> why;
  } cases[] = {
      {"a TCP connection", served.get(), std::nullopt},
      {"a local socket pair", pairA.get(), std::nullopt},
      {"a pipe with its writer open", pipeRead.get(), "is a pipe, not a connected stream socket"},
      {"a listening TCP socket", listener.socket.get(),
       "is a listening socket, not a connected stream socket"},
      {"an unconnected UNIX socket", unixStream.get(), "is a socket that is not connected"},
      {"an unconnected UDP socket", udp.get(),
       "is a datagram socket, not a connected stream socket"},
      {"a connected UDP socket", connectedUdp.get(),
       "is a datagram socket, not a connected stream socket"},
      {"a directory", directory.get(), "is a directory, not a connected stream socket"},
      {"/dev/null", null.get(), "is a character device, not a connected stream socket"},
      {"a closed descriptor", closedFd, "is not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whyNotACallerSocket(c.fd), c.why);
  }
}

// The pipe's two ends are each tried in both roles, which shows that the access mode is matched to
// the role asked for. The directory, the listener and the UDP socket all have a mode that fits
// their role, so their refusals come from the checks made before it.
TEST(CallerDescriptorTest, StandardInputAndOutputMayBeAnyStreamOpenTheRightWay) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  FileDescriptor pipeRead(fds[0]), pipeWrite(fds[1]);
  auto [client, served] = test::loopbackConnection();
  LoopbackListener listener;
  FileDescriptor directory(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FileDescriptor nullRead(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Connected, so that it has a peer and can be read; the type is all that rules it out.
  FileDescriptor udp = datagramSocket(true);

  const struct {
    const char* what;
    int fd;
    bool forReading;
    std::optional<std::string> why;
  } cases[] = {
      {"a pipe's read end as input", pipeRead.get(), true, std::nullopt},
      {"a pipe's write end as output", pipeWrite.get(), false, std::nullopt},
      {"a pipe's read end as output", pipeRead.get(), false, "is not open for writing"},
      {"a pipe's write end as input", pipeWrite.get(), true, "is not open for reading"},
      {"a TCP connection as input", served.get(), true, std::nullopt},
      {"/dev/null as input", nullRead.get(), true, std::nullopt},
      {"a directory as input", directory.get(), true, "is a directory"},
      {"a listening socket as output", listener.socket.get(), false,
       "is a listening socket, not a connected stream socket"},
      {"a UDP socket as input", udp.get(), true,
       "is a datagram socket, not a connected stream socket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whyNotACallerStream(c.fd, c.forReading), c.why);
  }
}

}  // namespace
}  // namespace vantrel
