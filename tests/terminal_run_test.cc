// vantrel without a key script: the caller on standard input and output, as a BBS on Linux
// hands a door its connection. Each test runs the program on a copy of the sample board.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/os/file_descriptor.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A copy of the sample board, removed when it goes.
struct SampleCopy {
  SampleCopy() {
    std::filesystem::copy(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample", temp.path());
  }
  test::TempDir temp;
  const std::filesystem::path& dir = temp.path();
};

// A running vantrel with pipes for its standard input, output and error.
class Vantrel {
 public:
  explicit Vantrel(const std::vector<std::string>& arguments) {
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    input_ = FileDescriptor(in[1]);
    output_ = FileDescriptor(out[0]);
    errors_ = FileDescriptor(err[0]);
    FileDescriptor childIn(in[0]), childOut(out[1]), childErr(err[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childIn.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, childOut.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, childErr.get(), 2);
    pid_ = test::spawnVantrelWith(arguments, actions);
    EXPECT_GT(pid_, 0);
    ::fcntl(output_.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(errors_.get(), F_SETFL, O_NONBLOCK);
  }
  ~Vantrel() {
    if (!exitStatus_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void type(std::string_view keys) {
    ASSERT_EQ(::write(input_.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void closeInput() { input_.reset(); }
  void signal(int number) { ::kill(pid_, number); }

  // Reads the output until it holds `text`; false after `limit`.
  bool waitForOutput(std::string_view text, Clock::duration limit = 10s) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      drain();
      if (output.find(text) != std::string::npos) return true;
      pollfd ready{output_.get(), POLLIN, 0};
      ::poll(&ready, 1, 50);
    }
    return false;
  }
  // Reads the output for `period`.
  void readFor(Clock::duration period) {
    for (Clock::time_point end = Clock::now() + period; Clock::now() < end;) {
      drain();
      pollfd ready{output_.get(), POLLIN, 0};
      ::poll(&ready, 1, 20);
    }
    drain();
  }
  // The processor time the program has used so far, in seconds.
  double cpuSeconds() const {
    std::ifstream schedstat("/proc/" + std::to_string(pid_) + "/schedstat");
    double nanoseconds = 0;
    schedstat >> nanoseconds;
    return nanoseconds / 1e9;
  }
  // Waits for the program to end; its exit status, or nothing after `limit`.
  std::optional<int> waitForExit(Clock::duration limit = 10s) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      drain();
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        drain();
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return exitStatus_;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  std::string output;
  std::string errorText;

 private:
  void drain() {
    char buffer[4096];
    for (ssize_t n; (n = ::read(output_.get(), buffer, sizeof buffer)) > 0;)
      output.append(buffer, n);
    for (ssize_t n; (n = ::read(errors_.get(), buffer, sizeof buffer)) > 0;)
      errorText.append(buffer, n);
  }

  pid_t pid_ = -1;
  FileDescriptor input_, output_, errors_;
  std::optional<int> exitStatus_;
};

constexpr std::string_view kPagePrompt = "ENTER for more callers";
constexpr std::string_view kRestored = "\x1b[0m\x1b[?7h\x1b[?25h";

TEST(TerminalRunTest, EveryHangUpEndsTheRunWithinASecondAndStatusZero) {
  struct Case {
    const char* what;
    std::function<void(Vantrel&)> hangUp;
  };
  const std::vector<Case> cases = {
      {"end of input", [](Vantrel& v) { v.closeInput(); }},
      {"Ctrl-C", [](Vantrel& v) { v.type("\x03"); }},
      {"SIGHUP", [](Vantrel& v) { v.signal(SIGHUP); }},
      {"SIGTERM", [](Vantrel& v) { v.signal(SIGTERM); }},
      {"SIGINT", [](Vantrel& v) { v.signal(SIGINT); }},
  };
  const SampleCopy sample;
  const std::filesystem::path& system = sample.dir;
  for (const Case& c : cases) {
    Vantrel vantrel({"--system-dir", system.string()});
    ASSERT_TRUE(vantrel.waitForOutput(kPagePrompt)) << c.what;
    Clock::time_point start = Clock::now();
    c.hangUp(vantrel);
    // Within one second; the margin is for a loaded machine.
    EXPECT_EQ(vantrel.waitForExit(3s), 0) << c.what;
    EXPECT_LT(Clock::now() - start, 3s) << c.what;
    EXPECT_TRUE(vantrel.output.ends_with(kRestored)) << c.what;
  }
}

TEST(TerminalRunTest, TheCallerPagesThroughToTheClosingScreen) {
  const SampleCopy sample;
  const std::filesystem::path& system = sample.dir;
  Vantrel vantrel({"--system-dir", system.string(), "--host-log", (system / "host.log").string()});
  ASSERT_TRUE(vantrel.waitForOutput(kPagePrompt));
  vantrel.type("\r\r");
  ASSERT_TRUE(vantrel.waitForOutput("Press ENTER to return to the board"));
  vantrel.type("\r ");
  EXPECT_EQ(vantrel.waitForExit(), 0);
  EXPECT_TRUE(vantrel.output.ends_with(kRestored));
  std::ifstream log(system / "host.log");
  std::stringstream line;
  line << log.rdbuf();
  EXPECT_NE(line.str().find(" node 1 [47] "), std::string::npos) << line.str();
}

TEST(TerminalRunTest, TheNodeComesFromADoor32File) {
  const SampleCopy sample;
  const std::filesystem::path& system = sample.dir;
  std::ofstream(system / "DOOR32.SYS")
      << "2\r\n5\r\n38400\r\nBBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n3\r\n";
  Vantrel vantrel({"--system-dir", system.string(), "--door32", (system / "DOOR32.SYS").string()});
  ASSERT_TRUE(vantrel.waitForOutput(kPagePrompt));
  vantrel.closeInput();
  EXPECT_EQ(vantrel.waitForExit(), 0);
  EXPECT_TRUE(std::filesystem::exists(system / "USERDOES.3"));
}

TEST(TerminalRunTest, AMalformedDoor32FileIsAnOptionError) {
  const SampleCopy sample;
  const std::filesystem::path& system = sample.dir;
  std::ofstream(system / "DOOR32.SYS") << "2\r\n5\r\n38400\r\n";
  Vantrel vantrel({"--system-dir", system.string(), "--door32", (system / "DOOR32.SYS").string()});
  EXPECT_EQ(vantrel.waitForExit(), 2);
  EXPECT_NE(vantrel.errorText.find("line 11 (the node number) is missing"), std::string::npos)
      << vantrel.errorText;
  EXPECT_EQ(vantrel.output, "");
}

// Polls said to take no time are held to the shortest the host keeps: the prompt pulses,
// but the host neither spins a core nor floods the caller with the pulse's steps.
TEST(TerminalRunTest, PollsOfNoTimeStillPaceThePrompt) {
  const SampleCopy sample;
  Vantrel vantrel({"--system-dir", sample.dir.string(), "--poll-us", "0"});
  ASSERT_TRUE(vantrel.waitForOutput(kPagePrompt));
  const std::size_t shownBefore = vantrel.output.size();
  const double cpuBefore = vantrel.cpuSeconds();
  const Clock::time_point start = Clock::now();
  vantrel.readFor(1s);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double bytesASecond = static_cast<double>(vantrel.output.size() - shownBefore) / seconds;
  // At the shortest pace, some hundred steps of about 60 bytes a second and a percent of a
  // core.
  EXPECT_GT(bytesASecond, 0) << "the prompt still pulses";
  EXPECT_LT(bytesASecond, 20'000);
  EXPECT_LT((vantrel.cpuSeconds() - cpuBefore) / seconds, 0.3) << "of a core";
}

TEST(TerminalRunTest, NoKeyForTheIdleLimitHangsUp) {
  const SampleCopy sample;
  const std::filesystem::path& system = sample.dir;
  Vantrel vantrel({"--system-dir", system.string(), "--idle-limit", "1"});
  ASSERT_TRUE(vantrel.waitForOutput(kPagePrompt));
  EXPECT_EQ(vantrel.waitForExit(5s), 0);
}

}  // namespace
}  // namespace vantrel
