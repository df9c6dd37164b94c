// The backward scan of the call log: what a scan of `count` records costs on logs from
// 10 KB to 1 GiB, what a scan of the whole log costs against reading the file forwards, and
// what the scan's read-ahead is worth on a board's log of 20 MB and on one of 1 GiB.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <memory_resource>
#include <span>
#include <string>
#include <utility>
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

// The log less the scan's hints of what it reads next (ReadOnlyFile::willNeed): the scan
// without its read-ahead.
class WithoutHints final : public ReadOnlyFile {
 public:
  explicit WithoutHints(std::unique_ptr<ReadOnlyFile> file) : file_(std::move(file)) {}
  std::uint64_t size() const override { return file_->size(); }
  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override {
    return file_->readAt(offset, into);
  }
  std::uint64_t readCalls() const override { return file_->readCalls(); }

 private:
  std::unique_ptr<ReadOnlyFile> file_;
};

enum class ReadAhead { on, off };

// One scan as the plug-in makes it: open, collect, close.
void scan(benchmark::State& state, const BenchLog& log, std::int16_t count, std::int16_t nodeFilter,
          bool evict, ReadAhead readAhead) {
  std::uint64_t reads = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    if (evict) {
      state.PauseTiming();
      evictFromCache(log.path);
      state.ResumeTiming();
    }
    std::unique_ptr<ReadOnlyFile> file = openForReading(log.path.string());
    if (readAhead == ReadAhead::off) file = std::make_unique<WithoutHints>(std::move(file));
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
                                   static_cast<std::int16_t>(count), std::int16_t{0}, false,
                                   ReadAhead::on)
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

// A figure that is good when the ratio of two benchmarks is at least `least`.
void addLeastRatioFigure(std::string what, std::string numerator, std::string denominator,
                         double least) {
  char target[32];
  std::snprintf(target, sizeof target, ">= %.2fx", least);
  addFigure({std::move(what), target, [=](const Results& results) -> std::optional<FigureValue> {
               std::optional<double> ratio = results.ratio(numerator, denominator);
               if (!ratio) return std::nullopt;
               char shown[32];
               std::snprintf(shown, sizeof shown, "%.2fx", *ratio);
               return FigureValue{shown, *ratio >= least};
             }});
}

// Whole-log scans (a node that is in no record) with and without the read-ahead, on a log
// that stays in the page cache and on one evicted before each scan; on the 1 GiB log, the
// file read forwards too.
void registerWholeLogScans(const BenchData& data) {
  for (auto [label, shown] : {std::pair<std::string, std::string>{"20MB", "20 MB"},
                              std::pair<std::string, std::string>{"1GiB", "1 GiB"}}) {
    const BenchLog* cached = findLog(data, label);
    const BenchLog* evicted = findLog(data, label + "-evicted");
    if (cached == nullptr || evicted == nullptr) {
      addMissingFigure("full scans of " + shown + " with and without read-ahead", "",
                       "no " + shown + " logs (disk too full)");
      continue;
    }
    for (bool evict : {false, true}) {
      const BenchLog& log = evict ? *evicted : *cached;
      const std::string at = label + "/" + (evict ? "evicted" : "cached");
      const std::string atShown = shown + (evict ? " evicted" : " cached");
      const auto repeated = [evict](benchmark::internal::Benchmark* benchmark) {
        benchmark->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(evict ? 1 : 2)
            ->Repetitions(evict ? 5 : 11);
      };
      repeated(benchmark::RegisterBenchmark(("fullscan/" + at).c_str(), scan, log,
                                            std::int16_t{32767}, kNoSuchNode, evict,
                                            ReadAhead::on));
      repeated(benchmark::RegisterBenchmark(("fullscan-no-read-ahead/" + at).c_str(), scan, log,
                                            std::int16_t{32767}, kNoSuchNode, evict,
                                            ReadAhead::off));
      if (label == "1GiB") {
        repeated(benchmark::RegisterBenchmark(("forward/" + at).c_str(), readForwards, log, evict));
        addRatioFigure("full scan / forward read in 64 KiB blocks, " + atShown, "fullscan/" + at,
                       "forward/" + at, evict ? 2.0 : 1.15);
      }
    }
    addLeastRatioFigure("full scan without read-ahead / with it, " + shown + " evicted",
                        "fullscan-no-read-ahead/" + label + "/evicted",
                        "fullscan/" + label + "/evicted", 1.3);
    addRatioFigure("full scan with read-ahead / without it, " + shown + " cached",
                   "fullscan/" + label + "/cached", "fullscan-no-read-ahead/" + label + "/cached",
                   1.10);
  }
  const BenchLog* big = findLog(data, "1GiB");
  if (big == nullptr) return;
  const std::uint64_t bytes = big->records * kCallerRecordSize;
  const std::uint64_t limit = bytes / (kScanBlockRecords * kCallerRecordSize) + 2;
  addFigure({"read calls of a full scan of 1 GiB, cached or evicted", "<= " + std::to_string(limit),
             [limit](const Results& results) -> std::optional<FigureValue> {
               double most = -1;
               for (const char* name : {"fullscan/1GiB/cached", "fullscan/1GiB/evicted"}) {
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
