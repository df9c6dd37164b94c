// Load: 32 vantrel processes at once on one BINLOG.PB while another node appends to it,
// every third record in two halves with a pause between, so that a partial record often
// stands at the log's end. Every run must show only whole records that were in the log when
// it started, newest first, and end with status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <sstream>
#include <thread>

#include "tests/reliability_fixture.h"

namespace vantrel::test {
namespace {

constexpr int kRunsAtOnce = 32;
constexpr int kRounds = 4;
constexpr int kFirstRecords = 100;
constexpr int kCount = 20;

// Appends numbered callers to the log until stopped; `whole` is the number of records
// written whole so far, and `mayBeWhole` the number that may be: a record's last write is
// counted in it before the write, and in `whole` only after it, so a reader that looks
// between the two sees a record whole that `whole` does not count yet.
class LogWriter {
 public:
  explicit LogWriter(const fs::path& log) : fd_(::open(log.c_str(), O_WRONLY | O_APPEND)) {
    thread_ = std::thread([this] { run(); });
  }
  LogWriter(const LogWriter&) = delete;
  LogWriter& operator=(const LogWriter&) = delete;
  ~LogWriter() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int whole() const { return whole_.load(); }
  int mayBeWhole() const { return mayBeWhole_.load(); }
  int halves() const { return halves_.load(); }

 private:
  void run() {
    for (int i = kFirstRecords; !stop_; ++i) {
      const std::string bytes = logOf({numberedCaller(i)});
      if (i % 3 == 0) {
        append(bytes.substr(0, kCallerRecordSize / 2));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        mayBeWhole_ = i + 1;
        append(bytes.substr(kCallerRecordSize / 2));
        ++halves_;
      } else {
        mayBeWhole_ = i + 1;
        append(bytes);
      }
      whole_ = i + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  }
  void append(std::string_view bytes) {
    if (::write(fd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      std::abort();
    }
  }

  int fd_;
  std::atomic<bool> stop_ = false;
  std::atomic<int> whole_ = kFirstRecords;
  std::atomic<int> mayBeWhole_ = kFirstRecords;
  std::atomic<int> halves_ = 0;
  std::thread thread_;
};

bool shownWith(int i, std::int16_t nodeFilter) {
  const CallerRecord r = numberedCaller(i);
  return r.baud != 0 && (r.flags & kHiddenUserFlag) == 0 &&
         (nodeFilter == 0 || r.node == nodeFilter);
}

// The row the plug-in shows for caller `i` on a quiet board that holds only that record:
// what a whole record i looks like on the screen, in the program's own words.
const std::vector<std::string>& quietRow(int i) {
  static std::map<int, std::vector<std::string>> rows;
  auto found = rows.find(i);
  if (found != rows.end()) return found->second;
  TestSystem board;
  board.writeIni(iniText());
  board.writeLog({numberedCaller(i)});
  const std::vector<std::vector<std::string>> shown = callerRows(runOn(board, {}, "\\r\\r").trace);
  return rows[i] = shown.empty() ? std::vector<std::string>{} : shown.front();
}

struct ConcurrentRun {
  pid_t pid;
  fs::path trace;
  std::int16_t nodeFilter;
  int wholeBefore;  // records written whole before the run started
  int wholeAfter;   // records that may have been whole once it had ended
  int status = -1;
};

std::vector<std::string> traceLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream text(readFile(path));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// What the run showed is the newest kCount records that pass its filter, counted down from
// a record that was whole when the run ended, and no record that was whole when it started
// is left out above it. Every row is a whole record.
void checkRun(const ConcurrentRun& run) {
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = traceLines(run.trace);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "returnToHost");
  const std::vector<std::vector<std::string>> rows = callerRows(lines);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kCount));
  int newest = -1;
  ASSERT_EQ(std::sscanf(rows[0][0].c_str(), "Caller %d", &newest), 1) << rows[0][0];
  EXPECT_LT(newest, run.wholeAfter) << "a record that was never whole";
  for (int i = newest + 1; i < run.wholeBefore; ++i) {
    EXPECT_FALSE(shownWith(i, run.nodeFilter)) << "record " << i << " was there and not shown";
  }
  int i = newest;
  for (const std::vector<std::string>& row : rows) {
    while (i >= 0 && !shownWith(i, run.nodeFilter)) --i;
    ASSERT_GE(i, 0);
    EXPECT_EQ(row, quietRow(i));
    --i;
  }
}

TEST(LoadTest, ConcurrentRunsSeeWholeRecordsOfTheirStartNewestFirst) {
  TestSystem board;
  board.writeIni(iniText({{"entries", std::to_string(kCount)}}));
  std::vector<CallerRecord> first;
  for (int i = 0; i < kFirstRecords; ++i) first.push_back(numberedCaller(i));
  board.writeLog(first);

  int grewDuringRun = 0;
  int partialAtStart = 0;
  std::vector<ConcurrentRun> runs;
  {
    LogWriter writer(board.file("BINLOG.PB"));
    for (int round = 0; round < kRounds; ++round) {
      std::vector<ConcurrentRun> batch;
      for (int k = 0; k < kRunsAtOnce; ++k) {
        ConcurrentRun run;
        run.trace = board.file("trace." + std::to_string(round) + "." + std::to_string(k));
        run.nodeFilter = k % 2 == 0 ? 0 : 2;
        std::vector<std::string> arguments = {
            "--system-dir", board.dir().string(), "--keys", "\\r\\r\\r",
            "--trace",      run.trace.string(),   "--"};
        if (run.nodeFilter != 0) arguments.push_back("/N=2");
        run.wholeBefore = writer.whole();
        if (fs::file_size(board.file("BINLOG.PB")) % kCallerRecordSize != 0) ++partialAtStart;
        run.pid = spawnVantrel(arguments);
        ASSERT_GT(run.pid, 0);
        batch.push_back(run);
      }
      // Reaped as they end, so that each run's "after" is taken as soon as it can be.
      for (std::size_t ended = 0; ended < batch.size(); ++ended) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, 0);
        const int wholeNow = writer.mayBeWhole();
        auto run = std::find_if(batch.begin(), batch.end(),
                                [&](const ConcurrentRun& r) { return r.pid == pid; });
        ASSERT_NE(run, batch.end());
        run->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        run->wholeAfter = wholeNow;
        if (run->wholeAfter != run->wholeBefore) ++grewDuringRun;
      }
      runs.insert(runs.end(), batch.begin(), batch.end());
    }
    std::printf(
        "load: %zu runs, %d at once; the log grew during %d of them; %d started with "
        "a partial record at the end; %d records appended in halves\n",
        runs.size(), kRunsAtOnce, grewDuringRun, partialAtStart, writer.halves());
  }
  for (const ConcurrentRun& run : runs) {
    SCOPED_TRACE(run.trace.filename().string());
    checkRun(run);
  }
}

}  // namespace
}  // namespace vantrel::test
