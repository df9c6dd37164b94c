// The backward scan of the call log: what a scan of `count` records costs on logs from
// 10 KB to 1 GiB, and what a scan of the whole log costs against reading the file forwards.
#include <fcntl.h>
#include <unistd.h>

#include <memory_resource>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_groups.h"
#include "callerlog/log_scan.h"
#include "host/plugin_files.h"

namespace vantrel::bench {
namespace {

constexpr std::int16_t kNoSuchNode = 999;  // the logs hold nodes 1 to 4
constexpr std::size_t kForwardBlock = 64 * 1024;

std::string scanName(int count, const BenchLog& log) {
  return "scan/count:" + std::to_string(count) + "/log:" + log.label;
}

// One scan as the plug-in makes it: open, collect, close.
void scan(benchmark::State& state, const BenchLog& log, std::int16_t count, std::int16_t nodeFilter,
          bool evict) {
  std::uint64_t reads = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    if (evict) {
      state.PauseTiming();
      evictFromCache(log.path);
      state.ResumeTiming();
    }
    std::unique_ptr<ReadOnlyFile> file = openForReading(log.path.string());
    CallerRecords records =
        collectRecentCallers(*file, count, nodeFilter, std::pmr::get_default_resource());
    benchmark::DoNotOptimize(records.data());
    reads = file->readCalls();
    found = records.size();
  }
  state.counters["reads"] = static_cast<double>(reads);
  state.counters["found"] = static_cast<double>(found);
}

// The yardstick for a whole-log scan: the file read from start to end in 64 KiB blocks.
void readForwards(benchmark::State& state, const BenchLog& log, bool evict) {
  std::vector<char> block(kForwardBlock);
  for (auto _ : state) {
    if (evict) {
      state.PauseTiming();
      evictFromCache(log.path);
      state.ResumeTiming();
    }
    int fd = ::open(log.path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint64_t total = 0;
    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;) total += n;
    ::close(fd);
    benchmark::DoNotOptimize(total);
  }
}

void registerCountScans(const BenchData& data) {
  for (int count : {20, 250}) {
    for (const BenchLog& log : data.logs) {
      benchmark::RegisterBenchmark(scanName(count, log).c_str(), scan, log,
                                   static_cast<std::int16_t>(count), std::int16_t{0}, false)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime()
          ->MinTime(0.1)
          ->Repetitions(15);
    }
    const BenchLog* big = findLog(data, "1GiB");
    const BenchLog* medium = findLog(data, "100MB");
    const std::string what = "scan of count " + std::to_string(count) + ": time on 1 GiB / 100 MB";
    if (big && medium) {
      addRatioFigure(what, scanName(count, *big), scanName(count, *medium), 1.10);
    } else {
      addMissingFigure(what, "<= 1.10x", "no 1 GiB log (disk too full)");
    }
  }
  addFigure({"read calls of a scan of count 20 or 250, any log size", "<= 2",
             [&data](const Results& results) -> std::optional<FigureValue> {
               double most = -1;
               for (int count : {20, 250}) {
                 for (const BenchLog& log : data.logs) {
                   if (auto reads = results.counter(scanName(count, log), "reads")) {
                     most = std::max(most, *reads);
                   }
                 }
               }
               if (most < 0) return std::nullopt;
               return FigureValue{std::to_string(static_cast<long>(most)), most <= 2};
             }});
}

void registerWholeLogScans(const BenchData& data) {
  const BenchLog* big = findLog(data, "1GiB");
  if (big == nullptr) {
    addMissingFigure("full scan / forward read, 1 GiB cached", "<= 1.15x", "no 1 GiB log");
    addMissingFigure("full scan / forward read, 1 GiB evicted", "<= 2.00x", "no 1 GiB log");
    return;
  }
  for (bool evict : {false, true}) {
    const BenchLog* log = evict && data.evictedLog ? &*data.evictedLog : big;
    if (evict && log == big) {
      addMissingFigure("full scan / forward read, 1 GiB evicted", "<= 2.00x",
                       "no room for a second 1 GiB log");
      continue;
    }
    const std::string state = evict ? "evicted" : "cached";
    benchmark::RegisterBenchmark(("fullscan/" + state).c_str(), scan, *log, std::int16_t{32767},
                                 kNoSuchNode, evict)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(evict ? 1 : 2)
        ->Repetitions(evict ? 5 : 11);
    benchmark::RegisterBenchmark(("forward/" + state).c_str(), readForwards, *log, evict)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(evict ? 1 : 2)
        ->Repetitions(evict ? 5 : 11);
    addRatioFigure("full scan / forward read in 64 KiB blocks, 1 GiB " + state, "fullscan/" + state,
                   "forward/" + state, evict ? 2.0 : 1.15);
  }
  const std::uint64_t bytes = big->records * kCallerRecordSize;
  const std::uint64_t limit = bytes / (kScanBlockRecords * kCallerRecordSize) + 2;
  addFigure({"read calls of a full scan of 1 GiB, cached or evicted", "<= " + std::to_string(limit),
             [limit](const Results& results) -> std::optional<FigureValue> {
               double most = -1;
               for (const char* name : {"fullscan/cached", "fullscan/evicted"}) {
                 if (auto reads = results.counter(name, "reads")) most = std::max(most, *reads);
               }
               if (most < 0) return std::nullopt;
               return FigureValue{std::to_string(static_cast<long>(most)), most <= limit};
             }});
}

}  // namespace

void registerScanBenchmarks(const BenchData& data) {
  registerCountScans(data);
  registerWholeLogScans(data);
}

}  // namespace vantrel::bench
