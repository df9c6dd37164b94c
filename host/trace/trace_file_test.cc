#include "host/trace/trace_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <thread>

#include "host/terminal/signal_watch.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// Lines of every length that matters: short ones, one past a page, one past what is
// gathered before a write.
std::vector<std::string> variedLines() {
  std::vector<std::string> lines;
  for (int i = 0; i < 20000; ++i) lines.push_back("pollKey " + std::to_string(i % 300));
  lines.insert(lines.begin() + 7000, std::string(5000, 'p'));
  lines.insert(lines.begin() + 9000, std::string(TraceFile::kGatherBytes + 10, 'g'));
  lines.insert(lines.begin() + 9001, std::string(TraceFile::kGatherBytes - 1, 'h'));
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// Runs `body` in a child process, which ends however `body` ends it, and waits for it.
template <typename Body>
void inChildProcess(Body body) {
  pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// A fatal signal at a terminal host: its signal watch writes the lines still gathered.
TEST(TraceFileTest, AFatalSignalAtATerminalLeavesEveryLine) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "trace";
  const std::vector<std::string> lines = variedLines();
  for (std::size_t count : {0ul, 1ul, 100ul, 7000ul, 9001ul, 9002ul, lines.size()}) {
    // Not SIGSEGV: a sanitizer's build keeps that one for its own handler.
    for (int signal : {SIGABRT, SIGQUIT, SIGUSR1}) {
      inChildProcess([&] {
        SignalWatch watch;
        TraceFile* file = (*TraceFile::open(path)).release();  // never closed
        if (!file->gathers()) ::_exit(1);
        for (std::size_t i = 0; i < count; ++i) file->appendLine(lines[i]);
        ::raise(signal);
      });
      EXPECT_EQ(test::readFile(path),
                joined(std::vector<std::string>(lines.begin(), lines.begin() + count)))
          << count << " lines, signal " << signal;
    }
  }
}

// Killed outright, or ended without closing the file, a run loses what was gathered since
// the last write, and only that: the file holds whole lines from the start.
TEST(TraceFileTest, AKillLosesOnlyTheLinesGatheredSinceTheLastWrite) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "trace";
  const std::vector<std::string> lines = variedLines();
  for (std::size_t count : {1ul, 7000ul, 9001ul, lines.size()}) {
    for (int signal : {0, SIGKILL}) {
      inChildProcess([&] {
        TraceFile* file = (*TraceFile::open(path)).release();  // never closed
        for (std::size_t i = 0; i < count; ++i) file->appendLine(lines[i]);
        if (signal != 0) ::raise(signal);
      });
      const std::string all =
          joined(std::vector<std::string>(lines.begin(), lines.begin() + count));
      const std::string content = test::readFile(path);
      EXPECT_TRUE(all.starts_with(content)) << count << " lines, signal " << signal;
      EXPECT_TRUE(content.empty() || content.ends_with("\n"));
      // The longest line (kGatherBytes + 10, and its line end) makes the gathering as large.
      EXPECT_LE(all.size() - content.size(), TraceFile::kGatherBytes + 11);
    }
  }
}

TEST(TraceFileTest, FlushWritesWhatHasGathered) {
  test::TempDir dir;
  auto file = std::move(*TraceFile::open(dir.path() / "trace"));
  ASSERT_TRUE(file->gathers());
  file->appendLine("notifyHost 47 \"x\"");
  file->appendLine("waitKey 13");
  EXPECT_EQ(test::readFile(dir.path() / "trace"), "") << "gathered, not yet written";
  file->flush();
  EXPECT_EQ(test::readFile(dir.path() / "trace"), "notifyHost 47 \"x\"\nwaitKey 13\n");
}

TEST(TraceFileTest, APipeGetsEveryLineAsItIsWritten) {
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  TraceFile file(pipe[1]);
  EXPECT_FALSE(file.gathers());
  file.appendLine("gotoXY 1 1");
  char got[16] = {};
  EXPECT_EQ(::read(pipe[0], got, sizeof got), 11);
  EXPECT_STREQ(got, "gotoXY 1 1\n");
  ::close(pipe[0]);
}

TEST(TraceFileTest, AFullDiskEndsTheTraceAtAWholeLine) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "trace";
  const std::vector<std::string> lines = variedLines();
  // The child process may write 100,000 bytes, then writes fail as on a full disk.
  inChildProcess([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100'000, 100'000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto file = std::move(*TraceFile::open(path));
    for (const std::string& line : lines) file->appendLine(line);
  });
  const std::string content = test::readFile(path);
  EXPECT_GT(content.size(), 90'000u);
  EXPECT_LE(content.size(), 100'000u);
  EXPECT_TRUE(content.ends_with("\n"));
  EXPECT_TRUE(joined(lines).starts_with(content));
}

// A run killed outright, wherever it was, leaves the trace's lines from its start; only the
// last can be cut, by a kill in the middle of a write.
TEST(TraceFileTest, AKilledRunLeavesItsLinesFromTheStart) {
  test::TestSystem system;
  system.writeLog(test::logOf({test::caller(1), test::caller(2)}));
  const std::filesystem::path trace = system.dir() / "trace.txt";
  for (std::uintmax_t killAt : {1'000u, 100'000u, 3'000'000u}) {
    pid_t child = ::fork();
    if (child == 0) {
      ::execl(VANTREL_BINARY, VANTREL_BINARY, "--system-dir", system.dir().c_str(), "--trace",
              trace.c_str(), "--keys", "{50000000}", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    auto size = [&trace] {
      std::error_code error;
      std::uintmax_t bytes = std::filesystem::file_size(trace, error);
      return error ? 0 : bytes;
    };
    for (auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < 10s && size() < killAt;) {
      std::this_thread::sleep_for(100us);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";

    const std::string content = test::readFile(trace);
    ASSERT_TRUE(content.starts_with("notifyHost 47 ")) << content.substr(0, 100);
    std::istringstream lines(content.substr(0, content.rfind('\n') + 1));
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      const std::string name = line.substr(0, line.find(' '));
      ASSERT_TRUE(name == "notifyHost" || name == "readIniValue" || name == "printText" ||
                  name == "showScreenFile" || name == "setColor" || name == "gotoXY" ||
                  name == "pollKey")
          << "line " << count << ": " << line;
    }
    EXPECT_GT(count, 45u);
  }
}

}  // namespace
}  // namespace vantrel
