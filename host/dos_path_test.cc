/*
 * Checks mapDosPath on both of its steps: the separators with paths that need not exist, and the
 * case of the last component against real files in a temporary directory.
 */
#include "host/dos_path.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(DosPathTest, BackslashesSingleOrDoubledAreOneSeparator) {
  EXPECT_EQ(mapDosPath("C:\\BBS\\\\USERDOES.3"), std::filesystem::path("C:/BBS/USERDOES.3"));
  EXPECT_EQ(mapDosPath("/srv/bbs\\BINLOG.PB"), std::filesystem::path("/srv/bbs/BINLOG.PB"));
  EXPECT_EQ(mapDosPath("a\\\\\\b"), std::filesystem::path("a/b"));
}

TEST(DosPathTest, TheLastComponentMatchesWithoutCaseWhenNotExact) {
  test::TempDir dir;
  test::writeFile(dir.path() / "binlog.pb", "x");
  test::writeFile(dir.path() / "USERDOES.1", "x");
  const std::string base = dir.path().string();
  EXPECT_EQ(mapDosPath(base + "\\BINLOG.PB"), dir.path() / "binlog.pb");
  EXPECT_EQ(mapDosPath(base + "\\\\userdoes.1"), dir.path() / "USERDOES.1");
  // No entry matches NEW.TXT in any case, so the name comes back as it was given.
  EXPECT_EQ(mapDosPath(base + "\\NEW.TXT"), dir.path() / "NEW.TXT");
}

}  // namespace
}  // namespace vantrel
