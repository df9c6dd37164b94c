/*
 * Runs the non-waiting reads and writes over real kernel links: a pipe opened with O_NONBLOCK, and
 * a socket pair left blocking, so that there only the flag of the call itself keeps it from
 * waiting. FileDescriptor objects own both ends, and a test ends one side by resetting its owner.
 */
#include "host/os/link_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "host/os/file_descriptor.h"

namespace vantrel {
namespace {

struct Ends {
  FileDescriptor a;
  FileDescriptor b;
};

// pipe2 gives the read end first, so `a` is the end to read from and `b` the end to write to.
Ends nonBlockingPipe() {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_NONBLOCK | O_CLOEXEC), 0);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

Ends socketPair() {
  int ends[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  return {FileDescriptor(ends[0]), FileDescriptor(ends[1])};
}

// A full link and an empty one are outcomes, not failures; the end of the input is a third.
TEST(LinkIo, SaysWhenTheLinkIsFullEmptyOrEnded) {
  Ends pipe = nonBlockingPipe();
  char into[8];
  OsResult<Transfer> empty = readNow(pipe.a.get(), into);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->wouldWait);
  EXPECT_FALSE(empty->ended());

  const std::string block(1 << 16, 'x');
  std::size_t taken = 0;
  // One write may take just part of the block, so the loop adds up what went and stops at the
  // first wouldWait. The 64 MiB bound makes a link that never fills a failed test instead of an
  // endless one.
  for (;;) {
    OsResult<Transfer> written = writeNow(pipe.b.get(), block);
    ASSERT_TRUE(written.ok()) << written.error().message();
    if (written->wouldWait) break;
    ASSERT_GT(written->bytes, 0u);
    taken += written->bytes;
    ASSERT_LT(taken, std::size_t{64} << 20) << "a pipe that never fills";
  }
  EXPECT_GT(taken, 0u);

  OsResult<Transfer> some = readNow(pipe.a.get(), into);
  ASSERT_TRUE(some.ok());
  EXPECT_EQ(some->bytes, sizeof into);
  EXPECT_EQ(std::string(into, sizeof into), "xxxxxxxx");

  Ends sockets = socketPair();
  ASSERT_TRUE(sendNow(sockets.a.get(), "hi").ok());
  OsResult<Transfer> received = receiveNow(sockets.b.get(), into);  // a blocking socket
  ASSERT_TRUE(received.ok());
  EXPECT_EQ(std::string(into, received->bytes), "hi");
  OsResult<Transfer> nothing = receiveNow(sockets.b.get(), into);
  ASSERT_TRUE(nothing.ok());
  EXPECT_TRUE(nothing->wouldWait) << "a blocking socket is read without waiting";
  // The two bytes sent were read above, so with the peer closed recv returns 0: no bytes and no
  // wouldWait, which is what ended() tests.
  sockets.a.reset();
  OsResult<Transfer> ended = receiveNow(sockets.b.get(), into);
  ASSERT_TRUE(ended.ok());
  EXPECT_TRUE(ended->ended());
}

// A peer gone is a failure the caller sees, never a SIGPIPE that ends the process.
TEST(LinkIo, ASocketWhosePeerWentFailsWithEpipe) {
  Ends sockets = socketPair();
  sockets.b.reset();
  OsResult<Transfer> sent = sendNow(sockets.a.get(), "gone");
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code, EPIPE);
  EXPECT_EQ(sent.error().message(), "cannot write: Broken pipe");
}

}  // namespace
}  // namespace vantrel
