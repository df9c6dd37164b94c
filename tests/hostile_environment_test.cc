// A run in a hostile environment: started with standard descriptors closed, sent signals
// at bad moments, stopped and continued, left behind by the shell that started it. Each
// run ends as it should, with an honest exit status, and leaves the caller's terminal as
// it found it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "tests/reliability_fixture.h"
#include "tests/test_links.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerTakesFaults = true;
#elif defined(__has_feature)
constexpr bool kSanitizerTakesFaults = __has_feature(address_sanitizer);
#else
constexpr bool kSanitizerTakesFaults = false;
#endif

// Long enough for a loaded machine; a run that ends "at once" takes milliseconds.
constexpr auto kPromptly = 10s;

class HostileEnvironmentTest : public PulsingBoardTest {};

TEST_F(HostileEnvironmentTest, ClosedStandardDescriptorsAreHeldByDevNull) {
  struct Case {
    const char* what;
    std::vector<int> closed;
    bool traced;  // with --trace, whose file would be the next descriptor opened
  };
  const std::vector<Case> cases = {
      {"standard input closed", {0}, false}, {"standard input closed, traced", {0}, true},
      {"standard output closed", {1}, true}, {"standard error closed", {2}, true},
      {"all three closed", {0, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir outputs;
    const fs::path tracePath = outputs.path() / "trace";
    const fs::path shownPath = outputs.path() / "shown";
    std::vector<std::string> words = arguments();
    if (c.traced) words.insert(words.end(), {"--trace", tracePath.string()});
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, shownPath.c_str(), O_WRONLY | O_CREAT, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, shownPath.c_str(), O_WRONLY | O_CREAT, 0644);
    for (int fd : c.closed) posix_spawn_file_actions_addclose(&actions, fd);
    Connection vantrel(words, actions);
    ASSERT_TRUE(vantrel.started());
    // Its input ends at once (it is /dev/null, or held by it): the run is a hang-up at the
    // first wait. A signal pipe on descriptor 0 would be polled as the keyboard for ever.
    std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
    ASSERT_TRUE(end.has_value()) << "the run did not end";
    EXPECT_EQ(end->status, 0);
    if (!c.traced) continue;
    const std::string trace = readFile(tracePath);
    // Without a standard output the run ends as a hang-up at its first wait, before the page.
    const bool outputClosed = std::count(c.closed.begin(), c.closed.end(), 1) > 0;
    EXPECT_NE(trace.find(outputClosed ? "readIniValue" : "printText \"More\""), std::string::npos);
    EXPECT_EQ(trace.find('\x1b'), std::string::npos) << "the screen went into the trace";
  }
}

TEST_F(HostileEnvironmentTest, AClosedStandardOutputIsACallerWhoHungUp) {
  // The keys would never end: only the closed output ends the run.
  Pipe keys;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, keys.read.get(), 0);
  posix_spawn_file_actions_addclose(&actions, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  Connection vantrel(arguments(), actions);
  ASSERT_TRUE(vantrel.started());
  std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly);
  ASSERT_TRUE(end.has_value()) << "the run showed its pages to nobody";
  EXPECT_EQ(end->status, 0);
  EXPECT_EQ(readFile(board_.dir() / "USERDOES.1"), "Using Vantrel V3.00 by Orlesk");

  // A scripted run needs no caller's terminal: it plays its keys and records its screens.
  TempDir shots;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclose(&actions, 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words = arguments();
  words.insert(words.end(), {"--keys", "\\r\\r\\r\\rx", "--snapshot", shots.path().string()});
  Connection scripted(words, actions);
  end = scripted.waitForEnd(kPromptly);
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->status, 0);
  EXPECT_FALSE(fs::is_empty(shots.path())) << "no screen recorded";
}

// A terminal session as a shell runs a job in it: a pseudo-terminal that is the controlling
// terminal of a new session, a "shell" process that leads it, and vantrel as a job of its
// own, in the foreground. The test holds the terminal's other side and tells the shell what
// to do, as a user at a shell would.
class JobSession {
 public:
  using Clock = std::chrono::steady_clock;

  // With `inBackground` the job starts in the background, as `vantrel &` would.
  explicit JobSession(std::vector<std::string> arguments, bool inBackground = false) {
    master_ = FileDescriptor(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master_.valid() || ::grantpt(master_.get()) != 0 || ::unlockpt(master_.get()) != 0) {
      return;
    }
    const std::string slave = ::ptsname(master_.get());
    ::tcgetattr(master_.get(), &before_);
    arguments.insert(arguments.begin(), VANTREL_BINARY);
    std::vector<char*> argv;
    for (std::string& word : arguments) argv.push_back(word.data());
    argv.push_back(nullptr);
    Pipe commands;
    Pipe reports;
    shell_ = ::fork();
    if (shell_ == 0) {
      // Only calls that are safe after a fork from here on.
      ::setsid();
      const int terminal = ::open(slave.c_str(), O_RDWR);  // the session's terminal
      sigset_t stops;
      sigemptyset(&stops);
      sigaddset(&stops, SIGTTOU);
      ::sigprocmask(SIG_BLOCK, &stops, nullptr);
      const pid_t job = ::fork();
      if (job == 0) {
        ::setpgid(0, 0);
        if (!inBackground) ::tcsetpgrp(terminal, ::getpid());
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(terminal, 0);
        ::dup2(terminal, 1);
        ::dup2(terminal, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
      }
      ::setpgid(job, job);
      ::write(reports.write.get(), &job, sizeof job);
      for (;;) {
        int status = 0;
        const pid_t changed = ::waitpid(job, &status, WUNTRACED | WNOHANG);
        if (changed == job && WIFSTOPPED(status)) {
          const char stopped = 's';
          ::write(reports.write.get(), &stopped, 1);
        } else if (changed == job) {
          const char ended = 'e';
          ::write(reports.write.get(), &ended, 1);
          ::write(reports.write.get(), &status, sizeof status);
          ::_exit(0);
        }
        pollfd command{commands.read.get(), POLLIN, 0};
        char what = 0;
        if (::poll(&command, 1, 5) <= 0 || ::read(commands.read.get(), &what, 1) != 1) continue;
        if (what == 'f') {  // the shell takes the terminal back, as when its job stopped
          ::tcsetpgrp(terminal, ::getpgrp());
        } else if (what == 'g') {  // fg
          ::tcsetpgrp(terminal, job);
          ::kill(job, SIGCONT);
        } else if (what == 'b') {  // bg
          ::kill(job, SIGCONT);
        }
      }
    }
    commands_ = std::move(commands.write);
    reports_ = std::move(reports.read);
    if (!readReport(&job_, sizeof job_, 10s)) job_ = -1;
  }
  JobSession(const JobSession&) = delete;
  JobSession& operator=(const JobSession&) = delete;
  ~JobSession() {
    if (job_ > 0 && !status_) ::kill(job_, SIGKILL);
    if (shell_ > 0) {
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
  }

  bool started() const { return job_ > 0; }
  pid_t job() const { return job_; }
  // The terminal's mode before the run.
  const termios& modeBefore() const { return before_; }
  termios mode() const {
    termios now{};
    ::tcgetattr(master_.get(), &now);
    return now;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(master_.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void tellShell(char what) { ASSERT_EQ(::write(commands_.get(), &what, 1), 1); }

  // Reads what the terminal shows until it holds `text` after `from`; false after `limit`.
  bool waitForShown(std::string_view text, std::size_t from = 0, Clock::duration limit = 10s) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (shown.find(text, from) != std::string::npos) return true;
      readShown(50);
    }
    return shown.find(text, from) != std::string::npos;
  }
  // Waits for the shell to say that the job stopped.
  bool waitForStop(Clock::duration limit = kPromptly) {
    char what = 0;
    return readReport(&what, 1, limit) && what == 's';
  }
  // Waits for the job to end: its exit status, or 128 + the signal that ended it.
  std::optional<int> waitForEnd(Clock::duration limit = kPromptly) {
    char what = 0;
    int status = 0;
    while (readReport(&what, 1, limit)) {
      if (what != 'e') continue;
      if (!readReport(&status, sizeof status, limit)) break;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      readShown(100);
      return status_;
    }
    return std::nullopt;
  }

  std::string shown;  // everything the terminal was sent

 private:
  void readShown(int milliseconds) {
    pollfd ready{master_.get(), POLLIN, 0};
    char buffer[65536];
    while (::poll(&ready, 1, milliseconds) > 0) {
      ssize_t n = ::read(master_.get(), buffer, sizeof buffer);
      if (n <= 0) return;
      shown.append(buffer, static_cast<std::size_t>(n));
      milliseconds = 0;
    }
  }
  // Reads `size` bytes of the shell's reports, reading the terminal meanwhile so that the
  // job never blocks on it.
  bool readReport(void* into, std::size_t size, Clock::duration limit) {
    auto* bytes = static_cast<char*>(into);
    std::size_t done = 0;
    for (Clock::time_point end = Clock::now() + limit; done < size && Clock::now() < end;) {
      readShown(0);
      pollfd ready{reports_.get(), POLLIN, 0};
      if (::poll(&ready, 1, 20) <= 0) continue;
      ssize_t n = ::read(reports_.get(), bytes + done, size - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return done == size;
  }

  FileDescriptor master_;
  FileDescriptor commands_;
  FileDescriptor reports_;
  termios before_{};
  pid_t shell_ = -1;
  pid_t job_ = -1;
  std::optional<int> status_;
};

bool isRaw(const termios& mode) {
  return (mode.c_lflag & (ECHO | ICANON | ISIG)) == 0 && (mode.c_iflag & ICRNL) == 0;
}

// What puts a shell's terminal back: colours reset, automatic wrap on, the cursor shown,
// then the screen from before the run.
constexpr std::string_view kGivenBack = "\x1b[0m\x1b[?7h\x1b[?25h";
constexpr std::string_view kMainScreen = "\x1b[?1049l";

// Whether `shown` gives the terminal back after `from`.
bool givesBack(const std::string& shown, std::size_t from) {
  const std::size_t at = shown.find(kGivenBack, from);
  return at != std::string::npos && shown.find(kMainScreen, at) != std::string::npos;
}

TEST_F(HostileEnvironmentTest, FatalSignalsRestoreTheTerminalAndEndTheRunByThemselves) {
  std::vector<int> signals = {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGABRT, SIGRTMIN + 2};
  // Under AddressSanitizer a segmentation fault is the sanitizer's to report, and the run
  // leaves its handler in place.
  if (!kSanitizerTakesFaults) signals.push_back(SIGSEGV);
  for (int number : signals) {
    SCOPED_TRACE(::strsignal(number));
    JobSession session(arguments());
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForShown("More"));
    ASSERT_TRUE(isRaw(session.mode()));
    const std::size_t mark = session.shown.size();
    ::kill(session.job(), number);
    EXPECT_EQ(session.waitForEnd(), 128 + number);
    EXPECT_TRUE(sameMode(session.mode(), session.modeBefore())) << "the terminal is left raw";
    EXPECT_TRUE(givesBack(session.shown, mark));
  }
}

TEST_F(HostileEnvironmentTest, StoppedTheRunGivesTheTerminalBackAndContinuedTakesItAgain) {
  JobSession session(arguments());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForShown("More"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::size_t mark = session.shown.size();
    ::kill(session.job(), SIGTSTP);
    ASSERT_TRUE(session.waitForStop());
    session.tellShell('f');
    EXPECT_TRUE(session.waitForShown(kMainScreen, mark));
    EXPECT_TRUE(givesBack(session.shown, mark));
    EXPECT_TRUE(sameMode(session.mode(), session.modeBefore())) << "still raw while stopped";
    mark = session.shown.size();
    session.tellShell('g');
    // The run's own screen and mode again: the alternate screen, wrap off, the page redrawn.
    EXPECT_TRUE(session.waitForShown("\x1b[?1049h", mark));
    EXPECT_TRUE(session.waitForShown("\x1b[?7l", mark));
    EXPECT_TRUE(session.waitForShown("More", mark));
    EXPECT_TRUE(session.waitForShown(numberedCaller(29).name, mark)) << "the page is not redrawn";
    EXPECT_TRUE(isRaw(session.mode()));
  }
  // Enter arrives as 13 and passes the prompts: pages of 12, 12 and 3, then the closing text.
  for (int i = 0; i < 6 && !session.waitForEnd(300ms); ++i) session.type("\r");
  EXPECT_EQ(session.waitForEnd(), 0);
  EXPECT_TRUE(sameMode(session.mode(), session.modeBefore()));
}

TEST_F(HostileEnvironmentTest, ARunContinuedInTheBackgroundEndsAsAHangUp) {
  JobSession session(arguments());
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.waitForShown("More"));
  ::kill(session.job(), SIGTSTP);
  ASSERT_TRUE(session.waitForStop());
  session.tellShell('f');
  ASSERT_TRUE(session.waitForShown(kMainScreen));
  const std::size_t mark = session.shown.size();
  session.tellShell('b');
  EXPECT_EQ(session.waitForEnd(), 0);
  EXPECT_EQ(session.shown.find("\x1b[", mark), std::string::npos)
      << "the run wrote over the shell's terminal";
  EXPECT_TRUE(sameMode(session.mode(), session.modeBefore()));
}

TEST_F(HostileEnvironmentTest, ARunStartedInTheBackgroundWaitsForTheForeground) {
  JobSession session(arguments(), true);
  ASSERT_TRUE(session.started());
  // Setting the terminal's mode from the background stops the run before it draws.
  ASSERT_TRUE(session.waitForStop());
  EXPECT_TRUE(sameMode(session.mode(), session.modeBefore()));
  session.tellShell('g');
  ASSERT_TRUE(session.waitForShown("More"));
  EXPECT_TRUE(isRaw(session.mode()));
  for (int i = 0; i < 6 && !session.waitForEnd(300ms); ++i) session.type("\r");
  EXPECT_EQ(session.waitForEnd(), 0);
  EXPECT_TRUE(sameMode(session.mode(), session.modeBefore()));
}

TEST_F(HostileEnvironmentTest, ARunThatLostTheForegroundEndsAsAHangUp) {
  for (std::string delay : {"50", "0"}) {  // a pulsing prompt, and a still one that waits
    SCOPED_TRACE("delay " + delay);
    TestSystem board;
    board.writeIni(iniText({{"delay", delay}}));
    board.writeLog({numberedCaller(1), numberedCaller(2)});
    JobSession session({"--system-dir", board.dir().string()});
    ASSERT_TRUE(session.started());
    ASSERT_TRUE(session.waitForShown("Bye"));
    session.tellShell('f');  // the shell takes the terminal back while the run goes on
    EXPECT_EQ(session.waitForEnd(), 0);
    EXPECT_TRUE(session.shown.ends_with(kMainScreen));
    EXPECT_TRUE(givesBack(session.shown, 0));
    EXPECT_TRUE(sameMode(session.mode(), session.modeBefore()));
  }
}

// A log of 64 GiB (sparse: all zeros, so no record is shown) takes a minute to scan; a
// hang-up or a termination signal ends the run within moments all the same.
TEST_F(HostileEnvironmentTest, ALongScanHearsAHangUp) {
  for (int number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(number));
    TestSystem board;
    board.writeIni(iniText());
    board.writeLog("");
    ASSERT_EQ(::truncate(board.file("BINLOG.PB").c_str(), std::int64_t{64} << 30), 0);
    Pipe input;
    Pipe output;
    Connection vantrel({"--system-dir", board.dir().string()}, input.read.get(), output.write.get(),
                       output.write.get());
    ASSERT_TRUE(vantrel.started());
    // The activity file is written just before the scan begins.
    for (int i = 0; i < 1000 && !fs::exists(board.file("USERDOES.1")); ++i) ::usleep(10'000);
    ::usleep(200'000);
    ::kill(vantrel.pid(), number);
    std::optional<Connection::End> end = vantrel.waitForEnd(kPromptly, output.read.get());
    ASSERT_TRUE(end.has_value()) << "the scan went on";
    EXPECT_EQ(end->status, 0);
  }
}

}  // namespace
}  // namespace vantrel::test
