#include "host/plugin_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory_resource>

#include "callerlog/log_scan.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(PluginFilesTest, AWrittenFileHoldsExactlyItsContentWhateverWasThere) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "USERDOES.1";
  const std::string dosPath = dir.path().string() + "\\USERDOES.1";
  const struct {
    const char* before;  // nullptr: no file
    const char* content;
  } cases[] = {
      {nullptr, "Using Vantrel V3.00 by Orlesk"},
      {"", "Using Vantrel V3.00 by Orlesk"},
      {"Using another door\r\nwith a much longer second line than ours", "Using Vantrel"},
      {"x", "Using Vantrel V3.00 by Orlesk\r\nreading"},
      {"Using Vantrel", ""},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(path);
    if (c.before != nullptr) test::writeFile(path, c.before);
    EXPECT_TRUE(writeWholeFile(dosPath, c.content));
    EXPECT_EQ(test::readFile(path), c.content) << (c.before ? c.before : "no file");
  }
}

// A log of 12 MB on disk, its only record of node 7 the oldest: the scan reads it backwards
// in blocks, asking for what lies below ahead of time, whether the file is cached or not.
TEST(PluginFilesTest, AWholeLogScanOnDiskFindsTheOldestRecordCachedOrNot) {
  test::TempDir dir;
  std::vector<CallerRecord> records;
  records.push_back(test::caller(0, 7));
  for (int i = 1; i < 60'000; ++i) records.push_back(test::caller(i, 1));
  test::writeFile(dir.path() / "BINLOG.PB", test::logOf(records));
  const std::string path = dir.path().string() + "\\BINLOG.PB";
  for (bool evicted : {false, true}) {
    if (evicted) {
      int fd = ::open((dir.path() / "BINLOG.PB").c_str(), O_RDONLY);
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    std::unique_ptr<ReadOnlyFile> log = openForReading(path);
    ASSERT_TRUE(log);
    CallerRecords found = collectRecentCallers(*log, 5, 7, std::pmr::get_default_resource());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, records[0].name);
    EXPECT_LE(log->readCalls(), 60'000 / kScanBlockRecords + 2);
  }
}

}  // namespace
}  // namespace vantrel
