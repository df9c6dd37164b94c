// Whole runs of vantrel as a process, traced, against an ordinary C++ program that prints
// one line: wall time from start to exit, and the peak memory of each.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "bench/bench_figures.h"
#include "bench/bench_groups.h"
#include "host/os/file_io.h"

extern char** environ;

namespace vantrel::bench {
namespace {

// Enter for every page prompt of 250 callers at 12 a page, and for the closing prompt.
std::string enterKeys() {
  std::string keys;
  for (int i = 0; i < 40; ++i) keys += "\\r";
  return keys;
}

// Starts `argv` with its standard input and error on /dev/null and its output on `out`.
pid_t start(const std::vector<std::string>& argv, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int error = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

void waitForExit(pid_t pid, const std::string& name) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(name + " did not exit 0");
  }
}

void run(const std::vector<std::string>& argv) {
  waitForExit(start(argv, -1), argv[0]);
}

// The peak resident memory of one run of `argv`, in KiB, measured by peak_memory.
double peakMemory(std::vector<std::string> argv) {
  argv.insert(argv.begin(), PEAK_MEMORY_BINARY);
  int pipe[2];
  if (::pipe2(pipe, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  pid_t pid = start(argv, pipe[1]);
  ::close(pipe[1]);
  std::string text;
  char buffer[64];
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  ::close(pipe[0]);
  waitForExit(pid, argv[1]);
  return std::stod(text);
}

bool endsWith(const std::filesystem::path& path, const std::string& last) {
  OsResult<std::string> text = readWholeFile(path);
  const std::string all = text ? std::move(*text) : std::string();
  return all.size() > last.size() && all.compare(all.size() - last.size(), last.size(), last) == 0;
}

std::vector<std::string> command(const BenchSystem& system, const std::filesystem::path& trace,
                                 const std::string& count) {
  return {VANTREL_BINARY, "--system-dir", system.directory.string(),
          "--keys",       enterKeys(),    "--trace",
          trace.string(), "--",           count};
}

void runOneLine(benchmark::State& state) {
  for (auto _ : state) run({ONE_LINE_BINARY});
  state.counters["maxrss_KiB"] = peakMemory({ONE_LINE_BINARY});
}

// A whole traced run; every run writes a new trace file, and the last one is removed
// while the clock stands, as a fresh trace file is what a run normally gets.
void runVantrel(benchmark::State& state, const BenchSystem& system, std::string count) {
  const std::filesystem::path traces = system.directory / "traces";
  std::filesystem::create_directories(traces);
  std::uint64_t serial = 0;
  std::filesystem::path trace;
  for (auto _ : state) {
    state.PauseTiming();
    if (!trace.empty()) std::filesystem::remove(trace);
    trace = traces / ("trace-" + std::to_string(serial++) + ".txt");
    state.ResumeTiming();
    run(command(system, trace, count));
  }
  if (!endsWith(trace, "returnToHost\n")) state.SkipWithError("the run did not return to the host");
  state.counters["maxrss_KiB"] = peakMemory(command(system, trace, count));
}

void addMemoryFigure(const std::string& what, const std::string& run) {
  addFigure(
      {what, "<= one-line program", [run](const Results& results) -> std::optional<FigureValue> {
         auto ours = results.counter(run, "maxrss_KiB");
         auto theirs = results.counter("run/one_line", "maxrss_KiB");
         if (!ours || !theirs) return std::nullopt;
         char shown[96];
         std::snprintf(shown, sizeof shown, "%.0f KiB vs %.0f KiB", *ours, *theirs);
         return FigureValue{shown, *ours <= *theirs};
       }});
}

}  // namespace

void registerRunBenchmarks(const BenchData& data) {
  benchmark::RegisterBenchmark("run/one_line", runOneLine)
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->MinTime(0.5)
      ->Repetitions(7);
  benchmark::RegisterBenchmark("run/vantrel/count:250", runVantrel, data.runSystem, "250")
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->MinTime(0.5)
      ->Repetitions(7);
  benchmark::RegisterBenchmark("run/vantrel/count:32767/10KB", runVantrel, data.smallSystem,
                               "32767")
      ->Unit(benchmark::kMicrosecond)
      ->UseRealTime()
      ->MinTime(0.2)
      ->Repetitions(3);
  addRatioFigure("whole traced run of count 250 / a C++ program printing one line, wall time",
                 "run/vantrel/count:250", "run/one_line", 1.7);
  addMemoryFigure("peak memory of that run", "run/vantrel/count:250");
  addMemoryFigure("peak memory of a run of count 32767 on the 10 KB log",
                  "run/vantrel/count:32767/10KB");
}

}  // namespace vantrel::bench
