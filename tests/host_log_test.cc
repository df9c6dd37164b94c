/*
 * Checks the two halves of the host log apart: making one line, and appending finished lines to a
 * file.
 */
#include "host/host_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace vantrel {
namespace {

TEST(HostLogTest, OneLineWithDateTimeNodeCodeAndText) {
  // Line feed and carriage return (0A, 0D) must come out as the CP437 glyphs ◙ and ♪, so a message
  // cannot break its log line in two.
  std::string line = hostLogLine(std::time(nullptr), 3, 47, "\xFA\xF9 VANTREL \x0A\x0D");
  EXPECT_TRUE(
      std::regex_match(line, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d node 3 \[47\] (.*)\n)")))
      << line;
  EXPECT_TRUE(line.ends_with("[47] \u00B7\u2219 VANTREL \u25D9\u266A\n")) << line;
}

TEST(HostLogTest, AppendsToTheFile) {
  auto path = std::filesystem::path(::testing::TempDir()) / "host_log_test.log";
  // A file left by an earlier run would add its lines to the exact comparison below.
  std::filesystem::remove(path);
  EXPECT_TRUE(appendToHostLog(path, "first\n"));
  EXPECT_TRUE(appendToHostLog(path, "second\n"));
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  EXPECT_EQ(all.str(), "first\nsecond\n");
  EXPECT_FALSE(appendToHostLog(path.parent_path() / "no-such-dir" / "x.log", "lost\n"));
}

}  // namespace
}  // namespace vantrel
