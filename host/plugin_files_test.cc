/*
 * Runs the file layer on real files in a temporary directory made anew for each test. Two tests
 * write through writeWholeFile and look at the outcome with the test helpers and std::filesystem;
 * the third puts a log on disk and scans it through openForReading and collectRecentCallers. The
 * layer is given each path with a backslash before the file name, while the checks use the native
 * path of the same file.
 */
#include "host/plugin_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iterator>
#include <memory_resource>

#include "callerlog/log_scan.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(PluginFilesTest, AWrittenFileHoldsExactlyItsContentWhateverWasThere) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "USERDOES.1";
  const std::string dosPath = dir.path().string() + "\\USERDOES.1";
  // In the third row the old content is longer than the new, so writing over it without cutting it
  // would leave a tail behind. The last row must leave an empty file.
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
    // Without this a row with no file before it would find the one the previous row wrote.
    std::filesystem::remove(path);
    if (c.before != nullptr) test::writeFile(path, c.before);
    EXPECT_TRUE(writeWholeFile(dosPath, c.content));
    EXPECT_EQ(test::readFile(path), c.content) << (c.before ? c.before : "no file");
  }
}

// What stands in the file's place is replaced, never opened or followed: a link cannot
// make the write land in another file, a pipe cannot hold it up.
TEST(PluginFilesTest, AWrittenFileReplacesWhatStandsThereAndFollowsNoLink) {
  test::TempDir dir;
  const std::filesystem::path path = dir.path() / "USERDOES.1";
  // The first case links to this file; in the others it is a bystander. It exists in each case,
  // which is why the directory must hold two entries at the end: this one and the file written.
  const std::filesystem::path victim = dir.path() / "victim";
  const std::string dosPath = dir.path().string() + "\\USERDOES.1";
  using std::filesystem::perms;
  const perms sysopMode = perms::owner_read | perms::owner_write | perms::group_read;
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a link to another file", [&] { std::filesystem::create_symlink(victim, path); }},
      {"a link to nowhere", [&] { std::filesystem::create_symlink(dir.path() / "nowhere", path); }},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
      {"a file of the sysop's mode",
       [&] {
         test::writeFile(path, "old");
         std::filesystem::permissions(path, sysopMode);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Removes a link itself, not the file it points to.
    std::filesystem::remove(path);
    test::writeFile(victim, "the sysop's file");
    c.make();
    // Asked before the write, as afterwards a regular file stands there in each case.
    // symlink_status looks at the link itself, where status would follow it and call a link to the
    // victim regular.
    const bool regular = std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
    EXPECT_TRUE(writeWholeFile(dosPath, "Using Vantrel"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(test::readFile(path), "Using Vantrel");
    EXPECT_EQ(test::readFile(victim), "the sysop's file");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nowhere"));
    // The mode is carried over from a regular file alone; a link or a pipe has none to keep here.
    if (regular) {
      EXPECT_EQ(std::filesystem::status(path).permissions(), sysopMode);
    }
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2);
  }
}

// A log of 12 MB on disk, its only record of node 7 the oldest: the scan reads it backwards
// in blocks, asking for what lies below ahead of time, whether the file is cached or not.
TEST(PluginFilesTest, AWholeLogScanOnDiskFindsTheOldestRecordCachedOrNot) {
  test::TempDir dir;
  std::vector<CallerRecord> records;
  // The backward scan has to pass the 59,999 records of node 1 before it comes to this one.
  records.push_back(test::caller(0, 7));
  for (int i = 1; i < 60'000; ++i) records.push_back(test::caller(i, 1));
  test::writeFile(dir.path() / "BINLOG.PB", test::logOf(records));
  const std::string path = dir.path().string() + "\\BINLOG.PB";
  for (bool evicted : {false, true}) {
    // The first pass finds the pages as writing the file left them. For the second they are synced
    // before the advice to drop them, because the kernel does not drop pages still waiting to be
    // written.
    if (evicted) {
      int fd = ::open((dir.path() / "BINLOG.PB").c_str(), O_RDONLY);
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
    // Opened again in each pass, so that the count of read calls starts at zero.
    std::unique_ptr<ReadOnlyFile> log = openForReading(path);
    ASSERT_TRUE(log);
    CallerRecords found = collectRecentCallers(*log, 5, 7, std::pmr::get_default_resource());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, records[0].name);
    // Holds the scan to about one read call a block, where reading record by record would take
    // some 60,000. The division rounds down, so the 2 leaves room for a partly filled block and
    // one more call.
    EXPECT_LE(log->readCalls(), 60'000 / kScanBlockRecords + 2);
  }
}

}  // namespace
}  // namespace vantrel
