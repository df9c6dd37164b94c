// The caller's connection over stream sockets and pipes whose other end the test holds.
#include "host/terminal/caller_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;

// Two connected ends: `far` is the caller's program, `near` the run's.
struct Ends {
  static Ends socketPair() {
    int fds[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
  }
  // The run writes into a pipe; its far end reads.
  static Ends pipe() {
    // fds[0] is the read end, so the run can only write to its end. The tests that use a pipe
    // therefore pass -1 as the connection's input.
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    return {FileDescriptor(fds[0]), FileDescriptor(fds[1])};
  }
  FileDescriptor far, near;
};

// Takes what is there now and stops when a read would wait. recv works on sockets only, so this is
// not for the pipe ends.
std::string receive(int fd) {
  std::string got;
  char buffer[1 << 16];
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) got.append(buffer, n);
  return got;
}

// flush() may ask stop() after an interrupting signal even without a wakeFd, and calling an empty
// std::function would throw.
const std::function<bool()> kNeverStop = [] { return false; };

TEST(CallerConnectionTest, TelnetKeysAreDecodedAndFoldedAndFFGoesOutDoubled) {
  Ends ends = Ends::socketPair();
  CallerConnection connection(ends.near.get(), ends.near.get(), CallerConnection::Protocol::telnet);
  // The literal is split after \x01 because a hex escape takes every hex digit that follows: \x01a
  // would be the single byte 0x1A. The sv suffix keeps the zero bytes, which would end a plain C
  // string. In the window size, 00 50 is 80 columns and 00 18 is 24 rows.
  std::string_view wire =
      "\xFF\xFB\x01"
      "a\r\0b\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\r\n\xFF\xFF"sv;
  ASSERT_EQ(::write(ends.far.get(), wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  std::string keys;
  ASSERT_TRUE(connection.read(keys));
  EXPECT_EQ(keys, "a\rb\r\xFF");
  EXPECT_EQ(connection.windowSize(), (WindowSize{80, 24}));
  EXPECT_TRUE(connection.takeWindowSizeChange());
  EXPECT_FALSE(connection.takeWindowSizeChange()) << "once a size";

  // The command and the text share one queue, so they must arrive in the order of these two calls,
  // with only the text's 0xFF doubled.
  connection.sendCommand(kAskWindowSize);
  connection.send("name \xFF!");
  EXPECT_EQ(connection.flush(-1, kNeverStop), CallerConnection::FlushResult::written);
  EXPECT_EQ(receive(ends.far.get()), "\xFF\xFD\x1Fname \xFF\xFF!") << "a command as it is";

  ends.far.reset();  // the caller's side closes
  EXPECT_FALSE(connection.read(keys));
  EXPECT_TRUE(connection.gone());
}

TEST(CallerConnectionTest, ARawConnectionPassesBytesAsTheyAreButFoldsEnter) {
  Ends ends = Ends::socketPair();
  CallerConnection connection(ends.near.get(), ends.near.get(), CallerConnection::Protocol::raw);
  // 0xFF 0xFB would start a command on a telnet connection; on a raw one they are two ordinary
  // bytes.
  ASSERT_EQ(::write(ends.far.get(), "x\r\n\xFF\xFB", 5), 5);
  std::string keys;
  ASSERT_TRUE(connection.read(keys));
  EXPECT_EQ(keys, "x\r\xFF\xFB");
  connection.sendCommand(kAskWindowSize);  // no telnet here: nothing
  connection.send("\xFF");
  EXPECT_EQ(connection.flush(-1, kNeverStop), CallerConnection::FlushResult::written);
  EXPECT_EQ(receive(ends.far.get()), "\xFF");
}

// Fills the connection's output until nothing more fits now.
void fill(CallerConnection& connection) {
  // One lump is sixteen writes of 64 KiB, and what the link does not take of it stays queued.
  const std::string lump(1 << 20, 'x');
  while (connection.writableNow()) {
    connection.send(lump);
    if (connection.writeSome() == CallerConnection::WriteResult::blocked) break;
  }
}

TEST(CallerConnectionTest, WriteSomeNeverWaitsAndWaitWritableSeesRoomAgain) {
  for (bool overPipe : {false, true}) {
    Ends ends = overPipe ? Ends::pipe() : Ends::socketPair();
    // Taken before the connection exists, since its constructor is where flags could change.
    const int flagsBefore = ::fcntl(ends.near.get(), F_GETFL);
    CallerConnection connection(-1, ends.near.get(), CallerConnection::Protocol::raw);
    fill(connection);
    EXPECT_GT(connection.pendingBytes(), 0u);
    EXPECT_FALSE(connection.writableNow());
    EXPECT_FALSE(connection.waitWritable(Clock::now() + 50ms));
    EXPECT_EQ(connection.writeSome(), CallerConnection::WriteResult::blocked);
    EXPECT_EQ(::fcntl(ends.near.get(), F_GETFL), flagsBefore)
        << "the descriptor the run was handed keeps its flags";

    ::fcntl(ends.far.get(), F_SETFL, O_NONBLOCK);  // the caller's side reads what came
    char buffer[1 << 16];
    // The near end stays open, so no end of input would come; the read stops because the far end
    // no longer blocks.
    while (::read(ends.far.get(), buffer, sizeof buffer) > 0) {
    }
    // The ten seconds are only an upper bound: the wait returns as soon as there is room.
    EXPECT_TRUE(connection.waitWritable(Clock::now() + 10s));
    EXPECT_EQ(connection.writeSome(), CallerConnection::WriteResult::wrote);
  }
}

TEST(CallerConnectionTest, AReaderThatStopsReadingIsAHangUpAfterASecond) {
  for (bool overPipe : {false, true}) {
    Ends ends = overPipe ? Ends::pipe() : Ends::socketPair();
    CallerConnection connection(-1, ends.near.get(), CallerConnection::Protocol::raw);
    // 32 MiB is meant to be far more than a pipe or socket holds unread, so the flush has to run
    // into a full link.
    connection.send(std::string(32 << 20, 'x'));
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(connection.flush(-1, kNeverStop), CallerConnection::FlushResult::stalled);
    const Clock::duration took = Clock::now() - start;
    // The limit is one second from the last byte that went out. The lower bound leaves a little
    // slack, the upper one plenty for a busy machine.
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
    EXPECT_TRUE(connection.gone());
    EXPECT_EQ(connection.pendingBytes(), 0u) << "what could not go is dropped";
    connection.send("more");
    EXPECT_EQ(connection.pendingBytes(), 0u) << "nothing is queued once the caller has gone";
  }
}

TEST(CallerConnectionTest, ABlockedFlushEndsWhenTold) {
  Ends ends = Ends::socketPair();
  int wake[2];
  // Non-blocking, so that the loop in the stop function, which empties the pipe, ends once nothing
  // is left to read.
  ASSERT_EQ(::pipe2(wake, O_CLOEXEC | O_NONBLOCK), 0);
  FileDescriptor wakeRead(wake[0]), wakeWrite(wake[1]);
  CallerConnection connection(-1, ends.near.get(), CallerConnection::Protocol::raw);
  connection.send(std::string(32 << 20, 'x'));
  std::thread signal([&] {
    // Late enough for the flush to be waiting already, and well before the one-second stall limit
    // would end it another way.
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(::write(wakeWrite.get(), "!", 1), 1);
  });
  int asked = 0;
  auto result = connection.flush(wakeRead.get(), [&] {
    char byte;
    while (::read(wakeRead.get(), &byte, 1) > 0) {
    }
    // True for the first question only, so flush() has to act on that answer at once.
    return ++asked == 1;
  });
  signal.join();
  EXPECT_EQ(result, CallerConnection::FlushResult::stopped);
  EXPECT_TRUE(connection.gone());
}

TEST(CallerConnectionTest, AResetOrAClosedReaderIsAHangUp) {
  Ends ends = Ends::socketPair();
  CallerConnection connection(ends.near.get(), ends.near.get(), CallerConnection::Protocol::telnet);
  ends.far.reset();
  connection.send("anyone?");
  // The write finds the closed end. Dropping the type-ahead comes first and meets the end of the
  // input too, but leaves gone_ alone.
  EXPECT_EQ(connection.flush(-1, kNeverStop), CallerConnection::FlushResult::gone);
  // The queue is empty by now, yet the answer is gone and not wrote, because gone_ is checked
  // before the queue.
  EXPECT_EQ(connection.writeSome(), CallerConnection::WriteResult::gone);
  EXPECT_TRUE(connection.gone());
  std::string keys;
  EXPECT_FALSE(connection.read(keys)) << "a gone connection reads no more keys";
}

}  // namespace
}  // namespace vantrel
