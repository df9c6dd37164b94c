#include <gtest/gtest.h>

#include "host/files/ini_file.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

// The INI files of a run answer every lookup as a read of the file would, from one reading.
TEST(IniFilesTest, AnswersAsReadingTheFileWould) {
  test::TempDir dir;
  const std::string ini = "bbsname = 1234567890\n; entries = 3\nentries = 20\nENTRIES = 30\n";
  test::writeFile(dir.path() / "vantrel.ini", ini);
  const std::string path = dir.path().string() + "\\VANTREL";
  const std::string missing = dir.path().string() + "\\MISSING";
  const struct {
    std::string path;
    const char* key;
    std::size_t room;
  } lookups[] = {{path, "bbsname", 5}, {path, "BBSNAME", 100}, {path, "entries", 5},
                 {path, "bbsname", 1}, {path, "delay", 4},     {missing, "bbsname", 30},
                 {path, "bbsname", 0}};
  IniFiles files;
  for (const auto& lookup : lookups) {
    EXPECT_EQ(files.value(lookup.path, lookup.key, lookup.room),
              readIniFileValue(lookup.path, lookup.key, lookup.room))
        << lookup.key << " " << lookup.room;
  }
  // The file was read once: what it says later does not come into this run.
  test::writeFile(dir.path() / "vantrel.ini", "bbsname = other\n");
  test::writeFile(dir.path() / "missing.ini", "bbsname = new\n");
  EXPECT_EQ(files.value(path, "bbsname", 30), "1234567890");
  EXPECT_EQ(files.value(missing, "bbsname", 30), std::nullopt);
}

}  // namespace
}  // namespace vantrel
