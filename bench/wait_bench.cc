// A caller left waiting at a pulsing prompt on the terminal host: vantrel on a
// pseudo-terminal, the sample board with a log of 1,000 callers, its first page prompt, for
// 10 seconds. What that costs (CPU, wake-ups), whether the pulse keeps its pace, and how
// soon Enter has its effect (at this prompt and the next eight).
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_groups.h"
#include "host/os/file_io.h"

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kPrompt = "ENTER for more callers";
constexpr std::string_view kClearScreen = "\x1b[2J";
constexpr auto kWaitedFor = 10s;
constexpr std::size_t kPagesTurned = 9;                 // the key's effect is the median of these
constexpr int kPollsPerCycle = 7 * 20 * 50;             // seven colours of 20 steps of 50 polls
constexpr double kCyclePace = kPollsPerCycle * 150e-6;  // the default --poll-us 150

std::string fileText(const std::string& path) {
  OsResult<std::string> text = readWholeFile(path);
  return text ? std::move(*text) : std::string();
}

// CPU time of `pid` so far, in seconds.
double cpuSeconds(pid_t pid) {
  return std::stod(fileText("/proc/" + std::to_string(pid) + "/schedstat")) / 1e9;
}

long wakeups(pid_t pid) {
  const std::string status = fileText("/proc/" + std::to_string(pid) + "/status");
  const std::string key = "voluntary_ctxt_switches:";
  const std::size_t at = status.find(key);
  return at == std::string::npos ? 0 : std::stol(status.substr(at + key.size()));
}

// The bytes vantrel sends, each piece with the time it came.
class Screen {
 public:
  explicit Screen(int master) : master_(master) {}

  // Reads until `until` has come, or for `limit` when it is empty; false if it never came.
  bool readUntil(std::string_view until, Clock::duration limit) {
    const auto end = Clock::now() + limit;
    const std::size_t from = bytes_.size();
    while (Clock::now() < end) {
      pollfd ready{master_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (::poll(&ready, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::read(master_, chunk, sizeof chunk);
      if (n <= 0) return false;
      bytes_.append(chunk, static_cast<std::size_t>(n));
      pieces_.push_back({Clock::now(), bytes_.size()});
      if (!until.empty() && bytes_.find(until, from) != std::string::npos) return true;
    }
    return until.empty();
  }

  // When each showing of `text` after byte `from` came.
  std::vector<Clock::time_point> showings(std::string_view text, std::size_t from) const {
    std::vector<Clock::time_point> times;
    std::size_t piece = 0;
    for (std::size_t at = bytes_.find(text, from); at != std::string::npos;
         at = bytes_.find(text, at + 1)) {
      while (pieces_[piece].end <= at) ++piece;
      times.push_back(pieces_[piece].came);
    }
    return times;
  }

  std::size_t size() const { return bytes_.size(); }

 private:
  struct Piece {
    Clock::time_point came;
    std::size_t end;  // bytes_ up to here came by then
  };
  int master_;
  std::string bytes_;
  std::vector<Piece> pieces_;
};

void waitAtPrompt(benchmark::State& state, const std::filesystem::path& board) {
  for (auto _ : state) {
    int master = -1;
    winsize size{25, 80, 0, 0};
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
      ::execl(VANTREL_BINARY, VANTREL_BINARY, "--system-dir", board.c_str(), "--", "250",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    Screen screen(master);
    if (!screen.readUntil(kPrompt, 10s)) {
      state.SkipWithError("the page prompt never came");
      break;
    }
    screen.readUntil("", 500ms);  // the first redraws settle

    const double cpu0 = cpuSeconds(pid);
    const long wake0 = wakeups(pid);
    const std::size_t from = screen.size();
    const auto start = Clock::now();
    screen.readUntil("", kWaitedFor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(pid) - cpu0;
    const long wakes = wakeups(pid) - wake0;

    // Enter at this prompt and at the next ones, each a moment after it came.
    std::vector<double> keyMs;
    for (std::size_t page = 0; page < kPagesTurned; ++page) {
      const std::size_t beforeKey = screen.size();
      const auto typed = Clock::now();
      if (::write(master, "\r", 1) != 1 || !screen.readUntil(kClearScreen, 2s)) break;
      const auto clearedAt = screen.showings(kClearScreen, beforeKey);
      keyMs.push_back(std::chrono::duration<double, std::milli>(clearedAt.front() - typed).count());
      if (!screen.readUntil(kPrompt, 2s)) break;
      screen.readUntil("", 100ms);
    }
    ::close(master);  // the caller hangs up
    ::waitpid(pid, nullptr, 0);

    // Seven redraws a cycle of the colours.
    const std::vector<Clock::time_point> redraws = screen.showings(kPrompt, from);
    if (redraws.size() < 15 || keyMs.size() < kPagesTurned) {
      state.SkipWithError("too few redraws, or the key had no effect");
      break;
    }
    // Every run of seven redraws is a cycle; the median cycle stands for them all, so that a
    // moment this process itself was held up does not count as the pulse's.
    std::vector<double> cycles;
    for (std::size_t i = 0; i + 7 < redraws.size(); ++i) {
      cycles.push_back(std::chrono::duration<double>(redraws[i + 7] - redraws[i]).count());
    }
    std::nth_element(cycles.begin(), cycles.begin() + cycles.size() / 2, cycles.end());
    state.SetIterationTime(seconds);
    state.counters["cpu_percent"] = 100 * cpu / seconds;
    state.counters["wakeups_per_s"] = static_cast<double>(wakes) / seconds;
    state.counters["cycle_s"] = cycles[cycles.size() / 2];
    std::nth_element(keyMs.begin(), keyMs.begin() + keyMs.size() / 2, keyMs.end());
    state.counters["key_ms"] = keyMs[keyMs.size() / 2];
  }
}

Figure counterFigure(std::string what, std::string target, std::string counter, const char* format,
                     std::function<bool(double)> met) {
  return {std::move(what), std::move(target),
          [=](const Results& results) -> std::optional<FigureValue> {
            std::optional<double> value = results.counter("wait/pulsing_prompt", counter);
            if (!value) return std::nullopt;
            char shown[64];
            std::snprintf(shown, sizeof shown, format, *value);
            return FigureValue{shown, met(*value)};
          }};
}

}  // namespace

void registerWaitBenchmarks(const BenchData& data) {
  const std::filesystem::path board = data.directory / "board";
  std::filesystem::copy(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample", board,
                        std::filesystem::copy_options::recursive);
  // Enough callers for pages to turn: those of the whole-run benchmarks' log.
  std::filesystem::copy_file(data.runSystem.directory / "BINLOG.PB", board / "BINLOG.PB",
                             std::filesystem::copy_options::overwrite_existing);
  benchmark::RegisterBenchmark("wait/pulsing_prompt", waitAtPrompt, board)
      ->Unit(benchmark::kSecond)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(1);
  addFigure(counterFigure("terminal host at a pulsing prompt: CPU over 10 s", "< 1% of a core",
                          "cpu_percent", "%.2f%%", [](double v) { return v < 1; }));
  addFigure(counterFigure("wake-ups a second while waiting", "<= 500", "wakeups_per_s", "%.0f",
                          [](double v) { return v <= 500; }));
  char pace[64];
  std::snprintf(pace, sizeof pace, "%.2f s +- 1%%", kCyclePace);
  addFigure(counterFigure("7,000 polls (a cycle of the pulse's colours)", pace, "cycle_s", "%.3f s",
                          [](double v) { return v > kCyclePace * 0.99 && v < kCyclePace * 1.01; }));
  addFigure(counterFigure("Enter at a page prompt to the next page's clear (median of 9)",
                          "<= 1 ms", "key_ms", "%.2f ms", [](double v) { return v <= 1; }));
}

}  // namespace vantrel::bench
