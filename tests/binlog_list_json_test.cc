// `binlog list --json` as a board's website script runs it: from the event that just
// recorded a call, to standard output or a file a web server serves.
#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

// Runs real login and logout events, then checks the JSON that `binlog list` makes of them, byte
// for byte, on standard output and in a file. A second test covers the statuses and messages of
// listings that fail. Both go through this helper, which fixes the time zone to UTC so that times
// end in +00:00, and joins errors to the output so that messages can be searched. Arguments reach
// the shell as given, so callers quote their paths and names themselves.
test::ShellOutcome binlogSays(const std::string& arguments) {
  return test::runShell("TZ=UTC0 " + test::shellQuote(BINLOG_TOOL) + " " + arguments + " 2>&1");
}

TEST(BinlogListJsonTest, TheEventsCallsAreListedToStandardOutputAndToAFileAlike) {
  test::TempDir dir;
  const std::string system = test::shellQuote(dir.path().string());
  ASSERT_EQ(
      binlogSays("login " + system + " --node 2 --name 'Ruben' --at '2026-12-25 16:00'").status, 0);
  ASSERT_EQ(binlogSays("logout " + system + " --node 2 --at '2026-12-25 16:20'").status, 0);
  // Kari gets no logout, so her call is still on: it is listed first, with null for its logout and
  // minutes.
  ASSERT_EQ(
      binlogSays("login " + system + " --node 3 --name 'Kari' --at '2026-12-25 16:30'").status, 0);

  // Giving --at pins the "generated" time, without which the text could not be compared whole.
  const test::ShellOutcome printed =
      binlogSays("list " + system + " --json --at '2026-12-25 16:40'");
  EXPECT_EQ(printed.status, 0);
  EXPECT_EQ(printed.out,
            "{\"generated\":\"2026-12-25T16:40:00+00:00\",\"calls\":[\n"
            "{\"on_now\":true,\"name\":\"Kari\",\"alias\":\"Kari\",\"node\":3,"
            "\"login\":\"2026-12-25T16:30:00+00:00\",\"logout\":null,\"minutes\":null,"
            "\"speed\":38400,\"hidden\":false},\n"
            "{\"on_now\":false,\"name\":\"Ruben\",\"alias\":\"Ruben\",\"node\":2,"
            "\"login\":\"2026-12-25T16:00:00+00:00\",\"logout\":\"2026-12-25T16:20:00+00:00\","
            "\"minutes\":20,\"speed\":38400,\"hidden\":false}\n"
            "]}\n");

  const std::filesystem::path file = dir.path() / "web" / "calls.json";
  // The directory has to exist beforehand: the test below shows that an --output path in a missing
  // one ends with status 1.
  std::filesystem::create_directory(file.parent_path());
  EXPECT_EQ(
      binlogSays("list " + test::shellQuote((dir.path() / "BINLOG.PB").string()) +
                 " --json --at '2026-12-25 16:40' --output " + test::shellQuote(file.string()))
          .status,
      0);
  // The log alone: no calls on now, the same call.
  const std::string written = test::readFile(file);
  EXPECT_EQ(written,
            "{\"generated\":\"2026-12-25T16:40:00+00:00\",\"calls\":[\n"
            "{\"on_now\":false,\"name\":\"Ruben\",\"alias\":\"Ruben\",\"node\":2,"
            "\"login\":\"2026-12-25T16:00:00+00:00\",\"logout\":\"2026-12-25T16:20:00+00:00\","
            "\"minutes\":20,\"speed\":38400,\"hidden\":false}\n"
            "]}\n");
  // A temporary file left beside calls.json would make this 2.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
      << "the new file was renamed into place";
}

TEST(BinlogListJsonTest, WhatCannotBeListedIsToldWithItsStatus) {
  test::TempDir dir;
  const std::string missing = test::shellQuote((dir.path() / "none").string());
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  // Status 1 is for a path that cannot be read or written, 2 for a wrong option. The second case
  // has both troubles, a missing directory and a bad count, and the option's error wins.
  const Case cases[] = {
      {"list " + missing + " --json", 1, "No such file or directory"},
      {"list " + missing + " --json --count x", 2, "--count takes a number"},
      {"list " + test::shellQuote(dir.path().string()) + " --json --output " +
           test::shellQuote((dir.path() / "no" / "dir" / "calls.json").string()),
       1, "calls.json"},
  };
  for (const Case& c : cases) {
    const test::ShellOutcome outcome = binlogSays(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << c.arguments << ": " << outcome.out;
    EXPECT_NE(outcome.out.find(c.says), std::string::npos) << c.arguments << ": " << outcome.out;
  }
}

}  // namespace
}  // namespace vantrel
