// Keys a caller types at a console while the run can no longer read them (it is ending: a
// hang-up, or a signal that ends it) are the run's, never the shell's: whatever reads the
// terminal after the run finds nothing of them, so a typed "rm -rf ~\r" is not run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>

#include <chrono>
#include <thread>

#include "tests/reliability_fixture.h"
#include "tests/test_links.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

// What is waiting to be read on the terminal `fd`, taken without waiting.
std::string waitingInput(int fd) {
  termios mode{};
  ::tcgetattr(fd, &mode);
  termios raw = mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(fd, TCSANOW, &raw);
  std::string got;
  char buffer[256];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::tcsetattr(fd, TCSANOW, &mode);
  return got;
}

int inputQueued(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

struct Ending {
  const char* what;
  int signal;
  int status;  // the run's exit status, or 128 + the signal
};
void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.what;
}

class TypeAheadTest : public PulsingBoardTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(TypeAheadTest, KeysTypedAsTheRunEndsNeverReachTheShell) {
  PseudoTerminal terminal;
  if (!terminal.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &before), 0);
  FileDescriptor nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  Connection vantrel(arguments(), terminal.slave.get(), terminal.slave.get(), nowhere.get());
  ASSERT_TRUE(vantrel.started());
  std::string shown;
  ASSERT_TRUE(Connection::readUntil(terminal.master.get(), shown, "More", 30s));

  // The keys land while the run is held (SIGSTOP, which it cannot catch), so that they wait
  // in the terminal's input when the signal that ends the run comes.
  ASSERT_EQ(::kill(vantrel.pid(), SIGSTOP), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(vantrel.pid(), &status, WUNTRACED), vantrel.pid());
  ASSERT_TRUE(WIFSTOPPED(status));
  const std::string typed = "echo typed-ahead\r";
  ASSERT_EQ(::write(terminal.master.get(), typed.data(), typed.size()),
            static_cast<ssize_t>(typed.size()));
  for (auto end = std::chrono::steady_clock::now() + 10s;
       inputQueued(terminal.slave.get()) < static_cast<int>(typed.size());) {
    ASSERT_LT(std::chrono::steady_clock::now(), end) << "the keys never reached the terminal";
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(::kill(vantrel.pid(), GetParam().signal), 0);
  ASSERT_EQ(::kill(vantrel.pid(), SIGCONT), 0);
  std::optional<Connection::End> end = vantrel.waitForEnd(10s, terminal.master.get());
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, GetParam().status);

  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &after), 0);
  EXPECT_TRUE(sameMode(after, before));
  EXPECT_EQ(waitingInput(terminal.slave.get()), "") << "the shell would read these keys";
}

INSTANTIATE_TEST_SUITE_P(Endings, TypeAheadTest,
                         ::testing::Values(Ending{"HangUp", SIGTERM, 0},
                                           Ending{"FatalSignal", SIGUSR1, 128 + SIGUSR1}),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vantrel::test
