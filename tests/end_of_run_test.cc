// A run that ended normally exits 0 whatever signal comes in its last steps (a board may send
// SIGHUP as soon as the door's connection ends). strace puts the signal at chosen system
// calls of those steps, one run each, so every step is hit on every run of the test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <thread>

#include "tests/reliability_fixture.h"
#include "tests/vantrel_process.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kStrace = "/usr/bin/strace";

class EndOfRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kStrace, X_OK) != 0) GTEST_SKIP() << "no strace here";
    board.writeIni(iniText({}));
    board.writeLog(numberedCallers(3));
  }

  // Runs vantrel under strace once for each of `optionSets` (strace's options), all at
  // once, each on a socket whose caller presses Enter until the run ends: the exit statuses
  // (128 + the signal that ended a run), nothing for a run that did not end within 30 s.
  std::vector<std::optional<int>> runTraced(
      const std::vector<std::vector<std::string>>& optionSets) {
    struct Run {
      pid_t pid;
      FileDescriptor caller;
      std::optional<int> status;
    };
    std::vector<Run> runs;
    for (std::size_t i = 0; i < optionSets.size(); ++i) {
      int ends[2];
      EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      FileDescriptor caller(ends[0]), door(ends[1]);
      posix_spawn_file_actions_t actions;
      test::quietActionsWith(actions, {{3, door.get()}});
      // LeakSanitizer cannot look at a process that strace traces.
      std::vector<std::string> arguments = {"-f", "-qq", "-E", "ASAN_OPTIONS=detect_leaks=0"};
      arguments.insert(arguments.end(), optionSets[i].begin(), optionSets[i].end());
      arguments.insert(arguments.end(), {"--", VANTREL_BINARY, "--system-dir", board.dir().string(),
                                         "--socket", "3", "--no-telnet"});
      const pid_t pid = spawnProgramWith(kStrace, arguments, actions);
      EXPECT_GT(pid, 0);
      runs.push_back({pid, std::move(caller), std::nullopt});
    }
    const Clock::time_point end = Clock::now() + 30s;
    for (std::size_t ended = 0; ended < runs.size() && Clock::now() < end;) {
      for (Run& run : runs) {
        int status = 0;
        if (run.status || run.pid <= 0) continue;
        if (::waitpid(run.pid, &status, WNOHANG) == run.pid) {
          run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          ++ended;
          continue;
        }
        char bytes[4096];
        while (::recv(run.caller.get(), bytes, sizeof bytes, MSG_DONTWAIT) > 0) {
        }
        ::send(run.caller.get(), "\r", 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      }
      std::this_thread::sleep_for(20ms);
    }
    std::vector<std::optional<int>> statuses;
    for (Run& run : runs) {
      if (!run.status && run.pid > 0) {
        ::kill(run.pid, SIGKILL);
        ::waitpid(run.pid, nullptr, 0);
      }
      statuses.push_back(run.status);
    }
    return statuses;
  }

  TestSystem board;
};

TEST_F(EndOfRunTest, ASignalInTheLastStepsOfANormalRunLeavesItsExitStatusZero) {
  // How many times a run makes each system call of its last steps.
  const std::string calls = "rt_sigaction,rt_sigprocmask,sigaltstack,close,exit_group";
  ASSERT_EQ(runTraced({{"-e", "trace=" + calls, "-o", board.file("calls").string()}}),
            std::vector<std::optional<int>>{0});
  std::map<std::string, int> made;
  std::ifstream log(board.file("calls"));
  for (std::string line; std::getline(log, line);) {
    for (const char* name :
         {"rt_sigaction", "rt_sigprocmask", "sigaltstack", "close", "exit_group"}) {
      if (line.find(std::string(name) + "(") != std::string::npos) ++made[name];
    }
  }
  ASSERT_GT(made["rt_sigaction"], 20) << "the signal watch was not seen";
  // The watch puts back some sixty signals' actions as it goes, the hang-up signals last;
  // then come the closes and the exit.
  const std::map<std::string, int> lastSteps = {{"rt_sigaction", 10},
                                                {"rt_sigprocmask", 2},
                                                {"sigaltstack", 1},
                                                {"close", 4},
                                                {"exit_group", 1}};
  std::vector<std::vector<std::string>> injections;
  std::vector<std::string> where;
  for (const auto& [call, count] : lastSteps) {
    for (int at = std::max(1, made[call] - count + 1); at <= made[call]; ++at) {
      for (const char* signal : {"SIGHUP", "SIGTERM"}) {
        injections.push_back(
            {"-o", "/dev/null", "-e",
             "inject=" + call + ":signal=" + signal + ":when=" + std::to_string(at)});
        where.push_back(std::string(signal) + " at " + call + " " + std::to_string(at) + " of " +
                        std::to_string(made[call]));
      }
    }
  }
  const std::vector<std::optional<int>> statuses = runTraced(injections);
  for (std::size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], 0) << where[i];
}

}  // namespace
}  // namespace vantrel::test
