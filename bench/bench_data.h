// The files the benchmarks work on: call logs from 10 KB to 1 GiB and two small systems for
// whole runs, all in one temporary directory under the build directory, removed at the end.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::bench {

struct BenchLog {
  std::string label;  // "10KB", "20MB", "100MB", "1GiB"
  std::filesystem::path path;
  std::uint64_t records;
};

// A system directory for whole runs of vantrel: VANTREL.INI with still prompts (delay 0)
// and a BINLOG.PB whose every record is shown.
struct BenchSystem {
  std::filesystem::path directory;
  std::uint64_t records;
};

struct BenchData {
  std::filesystem::path directory;
  std::vector<BenchLog> logs;  // the 1 GiB log is missing when the disk is too full
  // A second 20 MB and 1 GiB log ("20MB-evicted", "1GiB-evicted"), for the benchmarks that
  // evict their file from the page cache: a file read back after eviction is cached in other
  // pieces than one just written, and the benchmarks that compare cached reads must find
  // theirs as it was made.
  std::vector<BenchLog> evictedLogs;
  BenchSystem runSystem;    // 1,000 records
  BenchSystem smallSystem;  // the 10 KB log
};

// Makes every file in a new directory under `parent`.
BenchData makeBenchData(const std::filesystem::path& parent);

// The log of that label, cached or (labels ending in "-evicted") to be evicted; null when
// there is none.
const BenchLog* findLog(const BenchData& data, const std::string& label);

// The bundled sample board in a new directory `name` of the data's, with the run system's
// log, so that there are callers enough for pages to turn.
std::filesystem::path makeSampleBoard(const BenchData& data, const std::string& name);

// The file's pages leave the page cache: its dirty pages are written first, so that the
// next read comes from the disk.
void evictFromCache(const std::filesystem::path& path);

// Removes the directory and all in it when it goes.
class RemovedAtExit {
 public:
  explicit RemovedAtExit(std::filesystem::path directory) : directory_(std::move(directory)) {}
  RemovedAtExit(const RemovedAtExit&) = delete;
  RemovedAtExit& operator=(const RemovedAtExit&) = delete;
  ~RemovedAtExit();

 private:
  std::filesystem::path directory_;
};

}  // namespace vantrel::bench
