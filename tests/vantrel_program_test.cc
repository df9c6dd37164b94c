// The vantrel program as a newcomer or a tool meets it: its options, exit statuses and
// trace file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;

// `status` comes from waitForExit: the exit status, 128 plus the signal that ended the run, or -1
// if it never started, so a crash cannot pass for a 0 or a 2.
struct Outcome {
  int status;
  std::string out;  // standard output, then standard error
};

// Joining the two streams lets a test check everything the run said at once, but not which stream
// said it. A run still going after waitForExit's 20 seconds is killed and fails the test.
Outcome vantrel(const std::vector<std::string>& words) {
  test::ProcessResult run = test::runVantrel(words);
  return {run.status, run.out + run.err};
}

TEST(VantrelProgramTest, WrongHostOptionsExit2WithOneLine) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--node"},
      {"--node", "x"},
      {"--node", "40000"},
      {"--node", ""},
      {"--keys", "\\x4"},
      {"--keys", "{"},
      {"--keys", "{99999999999}"},
      {"--trace", "/nonexistent/dir/trace"},
      {"--poll-us", "-1"},
      {"--charset", "latin1"},
      {"--snapshot", "/dev/null/snapshots"},
  };
  for (const auto& words : cases) {
    Outcome outcome = vantrel(words);
    EXPECT_EQ(outcome.status, 2) << words[0];
    EXPECT_TRUE(outcome.out.starts_with("vantrel: ")) << outcome.out;
    // Counted over both streams, so a usage text printed beside the message would fail here too.
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
  }
}

TEST(VantrelProgramTest, HelpAndVersion) {
  EXPECT_EQ(vantrel({"--help"}).status, 0);
  EXPECT_NE(vantrel({"--help"}).out.find("--system-dir DIR"), std::string::npos);
  // An exact match: the version line is all that either stream may hold.
  EXPECT_EQ(vantrel({"--version"}).out, "vantrel 3.00\n");
}

TEST(VantrelProgramTest, ArgumentsAfterDoubleDashGoToThePlugIn) {
  test::TestSystem system;
  std::vector<CallerRecord> records;
  // Odd callers get 2 and even ones 1, so /N=2 should leave 7, 5, 3 and 1. The checks below fit a
  // list of the newest three of these: 7 and 3 are there, while 1 is one too many and 6 has the
  // other number.
  for (int i = 0; i < 8; ++i) records.push_back(test::caller(i, i % 2 ? 2 : 1));
  system.writeLog(records);
  std::string trace = (system.dir() / "trace.txt").string();
  Outcome outcome =
      vantrel({"--system-dir", system.dir().string(), "--node=4", "--activity-detail", "reading",
               "--keys", "\\r\\r", "--trace", trace, "--", "/N=2", "-5", "3"});
  EXPECT_EQ(outcome.status, 0) << outcome.out;
  std::string lines = test::readFile(trace);
  EXPECT_NE(lines.find("printText \"Caller 7\""), std::string::npos);
  EXPECT_NE(lines.find("printText \"Caller 3\""), std::string::npos);
  EXPECT_EQ(lines.find("printText \"Caller 1\""), std::string::npos);
  EXPECT_EQ(lines.find("printText \"Caller 6\""), std::string::npos);
  EXPECT_TRUE(lines.ends_with("returnToHost\n"));
  // The 4 of --node=4 is the file's extension, and the --activity-detail text is its second line,
  // with no line end after it.
  EXPECT_EQ(test::readFile(system.dir() / "USERDOES.4"),
            "Using Vantrel V3.00 by Orlesk\r\nreading");
}

TEST(VantrelProgramTest, EveryRunExitsZeroAndLeavesAWholeTrace) {
  test::TestSystem system;
  system.writeLog(test::logOf({test::caller(1)}));
  std::string trace = (system.dir() / "trace.txt").string();
  // A hang-up at the closing prompt.
  EXPECT_EQ(vantrel({"--system-dir", system.dir().string(), "--trace", trace, "--keys", ""}).status,
            0);
  // The run ends in a hangup, not in returnToHost, and its status is still 0.
  EXPECT_TRUE(test::readFile(trace).ends_with("pollKey 0\nhangup\n"));
  // Error screen 001.
  system.writeIni("bbsname = x\n");
  EXPECT_EQ(
      vantrel({"--system-dir", system.dir().string(), "--trace", trace, "--keys", "k"}).status, 0);
  // 107 is the character code of the k given as --keys. Both runs name the same trace file, and
  // looking only at its end tells the second run's outcome.
  EXPECT_TRUE(test::readFile(trace).ends_with("waitKey 107\nreturnToHost\n"));
}

TEST(VantrelProgramTest, ConfigAndScreenDirectoriesAreTheirOwn) {
  test::TestSystem system;
  test::TempDir config;
  test::writeFile(config.path() / "vantrel.ini", test::completeIni());
  // With no VANTREL.INI left in the system directory, the board name in the trace can only have
  // come from the config directory. The file there has a lower-case name, though the trace asks
  // for VANTREL.
  std::filesystem::remove(system.dir() / "VANTREL.INI");
  std::string trace = (system.dir() / "trace.txt").string();
  EXPECT_EQ(vantrel({"--system-dir", system.dir().string(), "--config-dir", config.path().string(),
                     "--trace", trace, "--keys", "\\r\\r"})
                .status,
            0);
  std::string lines = test::readFile(trace);
  EXPECT_NE(lines.find("readIniValue " + test::quoteTrace(config.path().string() + "\\VANTREL") +
                       " \"bbsname\" 30 \"Test Board\""),
            std::string::npos);
}

TEST(VantrelProgramTest, TheTerminalHostTracesToo) {
  test::TestSystem system;
  system.writeIni(test::withKey(test::completeIni(), "delay", "0"));
  system.writeLog(test::logOf({test::caller(1)}));
  std::string trace = (system.dir() / "trace.txt").string();
  // The caller types one key once the closing prompt shows, and leaves: the still closing
  // prompt takes it, then the run ends.
  int in[2], out[2];
  // O_CLOEXEC keeps the test's own ends out of the door: a copy of the writing end of `in` held
  // there would keep its input from ever ending.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  FileDescriptor keys(in[1]), screen(out[0]);
  {
    FileDescriptor doorIn(in[0]), doorOut(out[1]);
    test::Connection door({"--system-dir", system.dir().string(), "--trace", trace}, doorIn.get(),
                          doorOut.get(), doorOut.get());
    ASSERT_TRUE(door.started());
    // The door has its own copies by now. Once the test's are closed, the door alone holds its
    // sides of the pipes, so each pipe ends when its other side goes.
    doorIn.reset();
    doorOut.reset();
    std::string shown;
    ASSERT_TRUE(test::Connection::readUntil(screen.get(), shown, "Caller 1", 10s));
    ASSERT_EQ(::write(keys.get(), "x", 1), 1);
    // Closing the only writing end makes the door read the x first and then the end of its input,
    // which is the caller leaving.
    keys.reset();
    // The screen pipe is drained during the wait, since a door blocked on a full pipe would never
    // end.
    std::optional<test::Connection::End> end = door.waitForEnd(10s, screen.get());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->status, 0);
  }
  std::string lines = test::readFile(trace);
  EXPECT_TRUE(lines.starts_with("notifyHost 47 ")) << lines.substr(0, 200);
  EXPECT_NE(lines.find("printText \"Caller 1\"\n"), std::string::npos);
  // 120 is the code of the x typed above.
  EXPECT_NE(lines.find("waitKey 120\n"), std::string::npos);
  EXPECT_TRUE(lines.ends_with("delayMs 500\nreturnToHost\n")) << lines.substr(lines.size() - 100);
}

TEST(SampleSystemTest, TheLogIsWrittenFromItsText) {
  test::TempDir dir;
  std::string log = (dir.path() / "BINLOG.PB").string();
  std::string command =
      std::string(BINLOG_TOOL) + " write " + log + " " VANTREL_SOURCE_DIR "/sample/binlog.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // Compared byte for byte, so a change to sample/binlog.txt needs sample/BINLOG.PB written anew
  // from it.
  EXPECT_EQ(test::readFile(log), test::readFile(VANTREL_SOURCE_DIR "/sample/BINLOG.PB"));
}

}  // namespace
}  // namespace vantrel
