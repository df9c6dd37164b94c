/*
 * Builds on disk the input the benchmarks read, then finds, copies or evicts it for them.
 * makeBenchData comes first: it makes a unique directory and fills it through writeLog, whose
 * bytes come from recordBlock, and makeSystem. The BenchData it returns holds the paths the later
 * lookups and copies start from. A log that cannot be written throws, while one the disk has no
 * room for is left out with a message.
 */
#include "bench/bench_data.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "callerlog/caller_record.h"
#include "host/os/file_io.h"
#include "tools/record_text.h"

namespace vantrel::bench {
namespace {

constexpr std::uint64_t kRecordsPerWrite = 5000;  // 1 MB a write

// Every record is shown: a speed, the hidden flag clear, nodes 1 to 4.
std::string recordBlock(std::uint64_t first, std::uint64_t records) {
  std::vector<CallerRecord> block;
  block.reserve(records);
  for (std::uint64_t i = first; i < first + records; ++i) {
    CallerRecord record;
    // Days stop at 28, so each exists in every month: record 27 gets day 28 and month 4, record 28
    // gets day 1 and month 5.
    record.loginDay = static_cast<std::uint8_t>(1 + i % 28);
    record.loginMonth = static_cast<std::uint8_t>(1 + i % 12);
    record.loginHour = static_cast<std::uint8_t>(i % 24);
    record.loginMinute = static_cast<std::uint8_t>(i % 60);
    record.logoutHour = static_cast<std::uint8_t>((i + 1) % 24);
    record.logoutMinute = static_cast<std::uint8_t>((i + 7) % 60);
    record.name = "Caller " + std::to_string(i);
    record.baud = 33600;
    record.node = static_cast<std::int16_t>(1 + i % 4);
    record.alias = i % 3 == 0 ? "" : "Alias " + std::to_string(i);
    block.push_back(std::move(record));
  }
  return encodeLog(block);
}

void writeLog(const std::filesystem::path& path, std::uint64_t records) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + path.string());
  // The records differ only in the first few blocks; later blocks repeat them, which keeps
  // making a 1 GiB log quick.
  const std::string repeated = recordBlock(0, kRecordsPerWrite);
  for (std::uint64_t done = 0; done < records;) {
    const std::uint64_t n = std::min(kRecordsPerWrite, records - done);
    // 12,000 records go out as blocks of 5,000, 5,000 and 2,000. From record 20,000 on, fresh is
    // empty and repeated is written instead, so the names start again at Caller 0.
    const std::string fresh = done < 4 * kRecordsPerWrite ? recordBlock(done, n) : std::string();
    const std::string& bytes = fresh.empty() ? repeated : fresh;
    // Sized from n and not from the text, since a short last block takes only the front of
    // repeated.
    const std::size_t size = static_cast<std::size_t>(n * kCallerRecordSize);
    if (::write(fd, bytes.data(), size) != static_cast<ssize_t>(size)) {
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string());
    }
    done += n;
  }
  ::fdatasync(fd);
  ::close(fd);
}

std::uint64_t freeBytes(const std::filesystem::path& directory) {
  struct statvfs info;
  // A failed query gives 0, which makeBenchData takes as a full disk.
  if (::statvfs(directory.c_str(), &info) != 0) return 0;
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

std::string readFile(const std::filesystem::path& path) {
  OsResult<std::string> text = readWholeFile(path);
  return text ? std::move(*text) : std::string();
}

BenchSystem makeSystem(const std::filesystem::path& directory, std::uint64_t records) {
  std::filesystem::create_directories(directory);
  std::string ini = readFile(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample" / "VANTREL.INI");
  // The pattern starts at a newline, so a key that only ends in delay is left as it is, and it
  // runs to the end of the line, so the old value goes too.
  ini = std::regex_replace(ini, std::regex("\ndelay *=[^\n]*"), "\ndelay = 0");
  std::ofstream(directory / "VANTREL.INI", std::ios::binary) << ini;
  writeLog(directory / "BINLOG.PB", records);
  return {directory, records};
}

}  // namespace

BenchData makeBenchData(const std::filesystem::path& parent) {
  std::filesystem::create_directories(parent);
  std::string pattern = (parent / "bench-data.XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern is the real path from here on.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
  BenchData data;
  data.directory = pattern;

  const std::uint64_t gib = std::uint64_t{1} << 30;
  struct Wanted {
    const char* label;
    std::uint64_t bytes;
  };
  for (Wanted wanted :
       {Wanted{"10KB", 10'000}, Wanted{"20MB", 20'000'000}, Wanted{"20MB-evicted", 20'000'000},
        Wanted{"100MB", 100'000'000}, Wanted{"1GiB", gib}, Wanted{"1GiB-evicted", gib}}) {
    const std::uint64_t records = wanted.bytes / kCallerRecordSize;
    // Asked anew for each log, as the ones before it have used up space. 512 MiB must stay free
    // beyond the log itself.
    if (freeBytes(data.directory) < records * kCallerRecordSize + (std::uint64_t{512} << 20)) {
      std::fprintf(stderr, "bench: not enough free disk for the %s log; its figures are left out\n",
                   wanted.label);
      continue;
    }
    std::fprintf(stderr, "bench: writing the %s log\n", wanted.label);
    BenchLog log{wanted.label, data.directory / (std::string("BINLOG-") + wanted.label + ".PB"),
                 records};
    writeLog(log.path, log.records);
    (log.label.ends_with("-evicted") ? data.evictedLogs : data.logs).push_back(std::move(log));
  }
  data.runSystem = makeSystem(data.directory / "run", 1000);
  data.smallSystem = makeSystem(data.directory / "small", 10'000 / kCallerRecordSize);
  return data;
}

std::filesystem::path makeSampleBoard(const BenchData& data, const std::string& name) {
  const std::filesystem::path board = data.directory / name;
  // Files already in place make this copy throw, so name must be new. It comes before the log, so
  // that a BINLOG.PB from the sample gives way to the run system's.
  std::filesystem::copy(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample", board,
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file(data.runSystem.directory / "BINLOG.PB", board / "BINLOG.PB",
                             std::filesystem::copy_options::overwrite_existing);
  return board;
}

const BenchLog* findLog(const BenchData& data, const std::string& label) {
  for (const std::vector<BenchLog>* logs : {&data.logs, &data.evictedLogs}) {
    for (const BenchLog& log : *logs) {
      // The pointer is into data's own vectors and lasts only while they stay unchanged.
      if (log.label == label) return &log;
    }
  }
  return nullptr;
}

void evictFromCache(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fdatasync(fd);
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  ::close(fd);
}

RemovedAtExit::~RemovedAtExit() {
  // With an error code, remove_all reports a failure here instead of throwing from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(directory_, ignored);
}

}  // namespace vantrel::bench
