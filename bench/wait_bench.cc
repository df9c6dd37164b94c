// A caller left waiting at a pulsing prompt on the terminal host: vantrel on a
// pseudo-terminal, the sample board with a log of 1,000 callers, its first page prompt, for
// 10 seconds, in UTF-8 and in code page 437. What that costs (CPU, wake-ups), whether the
// pulse keeps its pace, and how soon Enter has its effect (at this prompt and the next
// eight).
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
#include "bench/bench_session.h"
#include "host/os/file_io.h"

namespace vantrel::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::string_view kPrompt = "ENTER for more callers";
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

void waitAtPrompt(benchmark::State& state, const std::filesystem::path& board, Charset charset) {
  for (auto _ : state) {
    CallerSession caller(board, charset);
    const auto promptShown = [](const ScreenModel& screen) {
      return screen.rowText(22).find(kPrompt) != std::string::npos;
    };
    if (!caller.readUntil(promptShown, 10s)) {
      state.SkipWithError("the page prompt never came");
      break;
    }
    caller.readFor(500ms);  // the first redraws settle

    const double cpu0 = cpuSeconds(caller.pid());
    const long wake0 = wakeups(caller.pid());
    const std::size_t from = caller.bytesRead();
    const auto start = Clock::now();
    caller.readFor(kWaitedFor);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(caller.pid()) - cpu0;
    const long wakes = wakeups(caller.pid()) - wake0;

    // Enter at this prompt and at the next ones, each a moment after it came: the time
    // until the caller's screen shows other characters (a pulse changes only colours).
    std::vector<double> keyMs;
    for (std::size_t page = 0; page < kPagesTurned; ++page) {
      const ScreenGrid before = caller.grid();
      const auto typed = Clock::now();
      caller.type("\r");
      const auto turned = [&](const ScreenModel&) {
        return !sameCharacters(caller.grid(), before);
      };
      if (!caller.readUntil(turned, 2s)) break;
      keyMs.push_back(std::chrono::duration<double, std::milli>(caller.lastRead() - typed).count());
      if (!caller.readUntil(promptShown, 2s)) break;
      caller.readFor(100ms);
    }

    // Seven redraws a cycle of the colours.
    const std::vector<Clock::time_point> redraws = caller.showings(kPrompt, from);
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

Figure counterFigure(std::string benchmark, std::string what, std::string target,
                     std::string counter, const char* format, std::function<bool(double)> met) {
  return {std::move(what), std::move(target),
          [=](const Results& results) -> std::optional<FigureValue> {
            std::optional<double> value = results.counter(benchmark, counter);
            if (!value) return std::nullopt;
            char shown[64];
            std::snprintf(shown, sizeof shown, format, *value);
            return FigureValue{shown, met(*value)};
          }};
}

}  // namespace

void registerWaitBenchmarks(const BenchData& data) {
  const std::filesystem::path board = makeSampleBoard(data, "board");
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    const std::string name = std::string("wait/pulsing_prompt/") + charsetName(charset);
    benchmark::RegisterBenchmark(name.c_str(), waitAtPrompt, board, charset)
        ->Unit(benchmark::kSecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(1);
    const std::string at = std::string(" (") + charsetName(charset) + ")";
    addFigure(counterFigure(name, "terminal host at a pulsing prompt for 10 s: CPU" + at,
                            "<= 0.1% of a core", "cpu_percent", "%.3f%%",
                            [](double v) { return v <= 0.1; }));
    addFigure(counterFigure(name, "the same: wake-ups a second" + at, "<= 10", "wakeups_per_s",
                            "%.1f", [](double v) { return v <= 10; }));
    char pace[64];
    std::snprintf(pace, sizeof pace, "%.2f s +- 1%%", kCyclePace);
    addFigure(counterFigure(
        name, "the same: 7,000 polls (a cycle of the pulse's colours)" + at, pace, "cycle_s",
        "%.3f s", [](double v) { return v > kCyclePace * 0.99 && v < kCyclePace * 1.01; }));
    addFigure(counterFigure(name, "Enter at a page prompt to the next page (median of 9)" + at,
                            "<= 1 ms", "key_ms", "%.2f ms", [](double v) { return v <= 1; }));
  }
}

}  // namespace vantrel::bench
