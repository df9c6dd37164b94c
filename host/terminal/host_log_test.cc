/*
 * Checks the form of an announcement's line, and appending to a real file in a temporary
 * directory.
 */
#include "host/terminal/host_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(HostLogTest, OneLineWithDateTimeNodeCodeAndText) {
  std::string line = hostLogLine(std::time(nullptr), 3, 47, "\xFA\xF9 VANTREL \x0A\x0D");
  std::string shape = line;
  // Every digit becomes 9, so the form can be compared without knowing the time. The cast matters
  // for the UTF-8 bytes, which are negative where char is signed.
  for (char& c : shape) c = std::isdigit(static_cast<unsigned char>(c)) ? '9' : c;
  EXPECT_TRUE(shape.starts_with("9999-99-99 99:99:99 node 9 [99] ")) << line;
  EXPECT_TRUE(line.ends_with("[47] \u00B7\u2219 VANTREL \u25D9\u266A\n")) << line;
  // The text holds a line feed byte itself; only the closing one may remain.
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
}

TEST(HostLogTest, AppendsToTheFile) {
  test::TempDir temp;
  auto path = temp.path() / "host.log";
  EXPECT_TRUE(appendToHostLog(path, "first\n").ok());
  EXPECT_TRUE(appendToHostLog(path, "second\n").ok());
  EXPECT_EQ(test::readFile(path), "first\nsecond\n");
  // The file is created when missing, its directory is not.
  OsStatus lost = appendToHostLog(temp.path() / "no-such-dir" / "x.log", "lost\n");
  ASSERT_FALSE(lost.ok());
  EXPECT_EQ(lost.error().message(), "cannot open '" +
                                        (temp.path() / "no-such-dir" / "x.log").string() +
                                        "': No such file or directory");
}

}  // namespace
}  // namespace vantrel
