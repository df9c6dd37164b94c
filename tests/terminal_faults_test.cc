// A caller's connection that fails under a running vantrel: output to a pipe nobody reads
// any more (EPIPE) or to a terminal that went away (EIO) ends the run as a hang-up at once,
// with status 0 and without spinning; SIGPIPE never kills the process before it has put the
// caller's terminal back as it found it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <cstring>

#include "tests/reliability_fixture.h"
#include "tests/test_links.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// Long enough for a loaded machine; a run that ends "at once" takes milliseconds.
constexpr auto kPromptly = 5s;
// A run that spun while it waited would use the whole wait.
constexpr double kMostCpuSeconds = 2.0;

class TerminalFaultsTest : public PulsingBoardTest {};

TEST_F(TerminalFaultsTest, OutputToAClosedPipeIsAHangUp) {
  Pipe input;
  Pipe output;
  Connection vantrel(arguments(), input.read.get(), output.write.get(), output.write.get());
  ASSERT_TRUE(vantrel.started());
  output.write.reset();
  std::string shown;
  ASSERT_TRUE(Connection::readUntil(output.read.get(), shown, "More", 30s));
  output.read.reset();  // the caller's connection is gone while the prompt pulses
  std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
  ASSERT_TRUE(end.has_value()) << "the run went on writing to a closed connection";
  EXPECT_EQ(end->status, 0) << "SIGPIPE is " << 128 + SIGPIPE;
  EXPECT_LT(end->cpuSeconds, kMostCpuSeconds);
}

TEST_F(TerminalFaultsTest, OutputToATerminalThatWentAwayIsAHangUp) {
  PseudoTerminal terminal;
  if (!terminal.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  Connection vantrel(arguments(), terminal.slave.get(), terminal.slave.get(), terminal.slave.get());
  ASSERT_TRUE(vantrel.started());
  terminal.slave.reset();
  std::string shown;
  ASSERT_TRUE(Connection::readUntil(terminal.master.get(), shown, "More", 30s));
  terminal.master.reset();  // the terminal window closed: reads and writes give EIO
  std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
  ASSERT_TRUE(end.has_value()) << "the run went on at a terminal that is gone";
  EXPECT_EQ(end->status, 0);
  EXPECT_LT(end->cpuSeconds, kMostCpuSeconds);
}

TEST_F(TerminalFaultsTest, ClosedOutputLeavesTheKeyboardTerminalAsItWas) {
  PseudoTerminal terminal;
  if (!terminal.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &before), 0);
  Pipe output;
  Connection vantrel(arguments(), terminal.slave.get(), output.write.get(), output.write.get());
  ASSERT_TRUE(vantrel.started());
  output.write.reset();
  std::string shown;
  ASSERT_TRUE(Connection::readUntil(output.read.get(), shown, "More", 30s));
  termios during{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &during), 0);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u) << "the keyboard is in raw mode meanwhile";
  output.read.reset();
  std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 0) << "SIGPIPE is " << 128 + SIGPIPE;
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &after), 0);
  EXPECT_TRUE(sameMode(after, before));
}

}  // namespace
}  // namespace vantrel::test
