// binlog's own command line as a sysop meets it: a log is never emptied by mistake, a
// wrong command is named, and --help, -h and --version answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// `words` goes to the shell as it stands, so the caller must quote paths. The outcome's `out`
// holds the tool's messages as well as its lists.
test::ShellOutcome binlog(const std::string& words) {
  return test::runShell(std::string(BINLOG_TOOL) + " " + words);
}

std::string quoted(const fs::path& path) {
  return test::shellQuote(path.string());
}

// One call in the text form that write reads and list prints: day, month, login, logout, node,
// speed, flags, name, alias. Spacing matters, as a test compares list's output with it byte for
// byte.
constexpr const char* kCall = "23 12 20:05 20:41 2 38400 0x0 \"Aino Halonen\" \"Frostbyte\"\n";

TEST(BinlogCommandTest, AWriteWithoutRecordsLeavesTheLogAsItWas) {
  test::TempDir temp;
  const fs::path log = temp.path() / "BINLOG.PB";
  const fs::path text = temp.path() / "calls.txt";
  test::writeFile(text, kCall);
  ASSERT_EQ(binlog("write " + quoted(log) + " " + quoted(text)).status, 0);
  const std::string before = test::readFile(log);
  // If the log were empty here, the comparisons below could not tell a kept log from an emptied
  // one.
  ASSERT_FALSE(before.empty());

  const fs::path comments = temp.path() / "comments.txt";
  // A heading and a blank line: the text is not empty, yet it holds no record.
  test::writeFile(comments, "# day month login logout node baud flags name alias\n\n");
  struct Case {
    std::string words;
    std::string said;
  };
  const std::vector<Case> cases = {
      {"write " + quoted(log),  // standard input is empty
       "binlog: standard input holds no records: '" + log.string() +
           "' is left as it was (binlog write --empty LOG empties a log)\n"},
      {"write " + quoted(log) + " " + quoted(comments),
       "binlog: " + comments.string() + " holds no records: '" + log.string() +
           "' is left as it was (binlog write --empty LOG empties a log)\n"},
  };
  for (const Case& c : cases) {
    test::ShellOutcome outcome = binlog(c.words);
    // 1 is for a command that was understood but not carried out; a wrong command line gives 2.
    EXPECT_EQ(outcome.status, 1) << c.words;
    EXPECT_EQ(outcome.out, c.said);
    EXPECT_EQ(test::readFile(log), before) << c.words;
  }

  test::ShellOutcome emptied = binlog("write --empty " + quoted(log));
  EXPECT_EQ(emptied.status, 0) << emptied.out;
  // --empty leaves a file of 0 bytes; it does not delete the log.
  EXPECT_TRUE(fs::exists(log));
  EXPECT_EQ(fs::file_size(log), 0u);
}

TEST(BinlogCommandTest, AWrongCommandLineIsNamed) {
  struct Case {
    std::string words;
    std::string said;
  };
  // The first two fail at the command or option name, the other three at the number of names after
  // a known command. The whole output is compared, so this one line must be all that comes out.
  const std::vector<Case> cases = {
      {"loggin /bbs --node 1", "binlog: unknown command 'loggin' (see binlog --help)\n"},
      {"--lsit", "binlog: unknown option '--lsit' (see binlog --help)\n"},
      {"list", "binlog: binlog list takes a LOG or SYSTEM_DIR (see binlog --help)\n"},
      {"write a b c",
       "binlog: binlog write takes a LOG and at most one TEXT (see binlog --help)\n"},
      {"write --empty a b",
       "binlog: binlog write --empty takes a LOG and no text (see binlog --help)\n"},
  };
  for (const Case& c : cases) {
    test::ShellOutcome outcome = binlog(c.words);
    EXPECT_EQ(outcome.status, 2) << c.words;
    EXPECT_EQ(outcome.out, c.said);
  }
}

TEST(BinlogCommandTest, HelpDescribesEveryOptionOfTheUsage) {
  // Without arguments the tool prints its usage and fails. That text is the measure for the help,
  // which must begin with it.
  test::ShellOutcome usage = binlog("");
  EXPECT_EQ(usage.status, 2);
  for (const char* asked : {"--help", "-h"}) {
    test::ShellOutcome help = binlog(asked);
    EXPECT_EQ(help.status, 0) << asked;
    EXPECT_TRUE(help.out.starts_with(usage.out)) << help.out;
    // Each option the usage names has a line of its own that describes it.
    for (const char* option : {"--node", "--name", "--alias", "--speed", "--hidden", "--dropfile",
                               "--at", "--empty", "--help", "--version"}) {
      // Guards the list itself: an option dropped from the usage must be dropped here too.
      ASSERT_NE(usage.out.find(option), std::string::npos) << option;
      const std::size_t at = help.out.find(std::string("\n  ") + option);
      ASSERT_NE(at, std::string::npos) << asked << " does not describe " << option;
      // `at` is the line feed, so 3 steps over it and the two spaces: for --at the character is at
      // + 7. Without this look, a longer option that starts with the same letters would count.
      const char after = help.out[at + 3 + std::string_view(option).size()];
      EXPECT_TRUE(after == ' ' || after == ',') << asked << " does not describe " << option;
    }
  }
  test::ShellOutcome version = binlog("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "binlog 3.00\n");
  for (const char* asked : {"--help", "-h"}) {
    test::ShellOutcome help = test::runShell(std::string(VANTREL_BINARY) + " " + asked);
    EXPECT_EQ(help.status, 0) << asked;
    EXPECT_TRUE(help.out.starts_with("Usage: vantrel")) << help.out;
  }
}

TEST(BinlogCommandTest, ListTakesASystemDirectoryAsTheEventsDo) {
  test::TempDir temp;
  const fs::path text = temp.path() / "calls.txt";
  test::writeFile(text, kCall);
  const std::string heading = "# day month login logout node baud flags name alias\n";

  // A directory without a log is no error: status 0, a note that names the path, and the heading
  // with no calls under it.
  test::ShellOutcome none = binlog("list " + quoted(temp.path()));
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "binlog: no calls recorded yet: '" + (temp.path() / "BINLOG.PB").string() +
                          "' does not exist (binlog logout makes it)\n" + heading);

  // The log by its name in any case, as a board's files may be named.
  ASSERT_EQ(binlog("write " + quoted(temp.path() / "binlog.pb") + " " + quoted(text)).status, 0);
  test::ShellOutcome listed = binlog("list " + quoted(temp.path()));
  EXPECT_EQ(listed.status, 0) << listed.out;
  // The call comes back exactly as it was written, so what list prints can be given to write
  // again.
  EXPECT_EQ(listed.out, heading + kCall);
  EXPECT_EQ(binlog("list " + quoted(temp.path() / "binlog.pb")).out, listed.out);
}

}  // namespace
}  // namespace vantrel
