/*
 * Plays whole runs against a test system, with a scripted caller at the keys, and checks the trace
 * of host calls line by line or by counting lines of one kind. Most tests write a log and
 * settings, call run() with keys and arguments, and read the result from the trace. The tests at
 * the end call runPlugin() or writeActivityFile() directly on long paths, an unwritable name and
 * one or two lines of text.
 */
#include "run/run_plugin.h"

#include <gtest/gtest.h>

#include "run/activity_file.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;
using test::caller;
using test::completeIni;
using test::linesStarting;
using test::traceFrom;
using test::withKey;

class RunPluginTest : public ::testing::Test {
 protected:
  test::TestSystem system_;
};

// The names shown, in order.
Lines shownNames(const Lines& trace) {
  // Counts on test callers being named "Caller" and a number; a run that shows aliases needs its
  // own search.
  return linesStarting(trace, "printText \"Caller ");
}

Lines names(std::initializer_list<int> numbers) {
  Lines lines;
  for (int n : numbers) lines.push_back("printText \"Caller " + std::to_string(n) + "\"");
  return lines;
}

TEST_F(RunPluginTest, TypicalRunCallForCall) {
  // 40 callers, every third on node 2: 14 of them; with 6 more on node 2, 20.
  std::vector<CallerRecord> records;
  for (int i = 0; i < 40; ++i) records.push_back(caller(i, i % 3 == 0 ? 2 : 1));
  for (int i = 40; i < 46; ++i) records.push_back(caller(i, 2));
  system_.writeLog(records);
  system_.node = 2;
  // The first Enter answers the page prompt. The x leaves the closing prompt pulsing, the second
  // Enter ends it, and q answers the last wait, seen below as waitKey 113.
  Lines trace = system_.run("{700}\\r{3}x\\r{5}q", {"/N=2", "15"});
  ASSERT_FALSE(trace.empty());
  const std::string ini = test::quoteTrace(system_.dir().string() + "\\VANTREL");
  EXPECT_EQ(trace[0],
            "notifyHost 47 \"\\xFA\\xFA\\xF9\\xF9 VANTREL V3.00 shows the last callers "
            "\\xF9\\xF9\\xFA\\xFA\"");
  EXPECT_EQ(trace[1], "readIniValue " + ini + " \"bbsname\" 30 \"Test Board\"");
  EXPECT_EQ(trace[43], "readIniValue " + ini + " \"shownode\" 2 \"1\"");
  EXPECT_EQ(trace[44], "printText \"\\x0C\"");
  // 15 of node 2, newest first: 12 on page 1, 3 on page 2.
  EXPECT_EQ(shownNames(trace), names({45, 44, 43, 42, 41, 40, 39, 36, 33, 30, 27, 24, 21, 18, 15}));
  EXPECT_EQ(linesStarting(trace, "printText \"\\x0C\"").size(), 2u);
  // The page prompt pulses in the speed column's colour first, then white, at morex/morey.
  Lines prompt = traceFrom(trace, "gotoXY 25 23");
  EXPECT_EQ(Lines(prompt.begin(), prompt.begin() + 6),
            (Lines{"gotoXY 25 23", "gotoXY 25 23", "gotoXY 25 23", "printText \"More...\"",
                   "gotoXY 79 24", "pollKey 0"}));
  EXPECT_EQ(*(std::find(trace.begin(), trace.end(), "gotoXY 25 23") - 3), "setColor 0x0F");
  // The closing prompt stands on row 22 (entery 24), pulses until Enter, then a wipe, the
  // still prompt until any key, a second wipe, and back to the host.
  Lines closing = traceFrom(trace, "gotoXY 30 22");
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(Lines(closing.begin(), closing.begin() + 4),
            (Lines{"gotoXY 30 22", "gotoXY 30 22", "gotoXY 30 22", "printText \"Press ENTER\""}));
  // Starts at the pause of the first wipe; the comparison skips that line and begins with the
  // still prompt.
  Lines still = traceFrom(closing, "delayMs 500");
  EXPECT_EQ(
      Lines(still.begin() + 1, still.begin() + 10),
      (Lines{"gotoXY 30 22", "setColor 0x0F", "printText \"Press ENTER\"", "gotoXY 79 24",
             "setColor 0x70", "putChar 0xDB", "gotoXY 79 24", "waitKey 113", "setColor 0x00"}));
  // One pause for each of the two wipes. The second is the last thing before the return to the
  // host, as the check on the line before the end shows.
  EXPECT_EQ(linesStarting(trace, "delayMs 500").size(), 2u);
  EXPECT_EQ(trace.back(), "returnToHost");
  EXPECT_EQ(trace[trace.size() - 2], "delayMs 500");
  EXPECT_EQ(system_.lastEnd, RunEnded::Why::returnedToHost);
  // The file's ending is the node number set above, 2.
  EXPECT_EQ(test::readFile(system_.dir() / "USERDOES.2"), kActivityText);
}

TEST_F(RunPluginTest, HowManyCallersAndWhich) {
  std::vector<CallerRecord> records;
  // Callers 0 to 14 are on node 1 and 15 to 29 on node 3, so a filter on node 3 can find 15 at
  // most.
  for (int i = 0; i < 30; ++i) records.push_back(caller(i, i < 15 ? 1 : 3));
  system_.writeLog(records);
  // With no argument, entries of 250 or 0 shows 10 callers and -5 shows none. A number on the
  // command line overrides entries, and the last one wins: 5 then 7 gives 7. The filter is taken
  // only with a capital N, so /n=3 changes nothing and 20 are shown. Asking for 99999 gives the 30
  // there are.
  const struct {
    const char* entries;
    std::vector<std::string> arguments;
    std::size_t shown;
  } cases[] = {
      {"20", {}, 20},
      {"250", {}, 10},
      {"0", {}, 10},
      {"-5", {}, 0},
      {"20", {"5", "7"}, 7},
      {"20", {"0"}, 0},
      {"20", {"/N=3"}, 15},
      {"20", {"/n=3"}, 20},
      {"20", {"/N=9"}, 0},
      {"20", {"99999"}, 30},
      {"20", {"/N=99999999999"}, 0},
  };
  for (const auto& c : cases) {
    // With delay 0 each prompt takes a single key, so 40 of them are more than enough: even 30
    // callers, 12 to a page, need only two page prompts and the closing one.
    system_.writeIni(withKey(withKey(completeIni(), "entries", c.entries), "delay", "0"));
    Lines trace = system_.run(std::string(40, 'x'), c.arguments);
    EXPECT_EQ(shownNames(trace).size(), c.shown)
        << c.entries << ::testing::PrintToString(c.arguments);
    EXPECT_EQ(trace.back(), "returnToHost");
  }
}

TEST_F(RunPluginTest, AliasesOnWithH) {
  std::vector<CallerRecord> records = {caller(1), caller(2)};
  records[0].alias = "";
  system_.writeLog(records);
  system_.writeIni(withKey(completeIni(), "delay", "0"));
  Lines trace = system_.run("xxxx", {"/H"});
  EXPECT_EQ(linesStarting(trace, "printText \"Alias 2\"").size(), 1u);
  EXPECT_EQ(linesStarting(trace, "printText \"Caller 1\"").size(), 1u);  // filled from the name
  // No line for this name shows that the alias takes its place and is not printed beside it.
  EXPECT_EQ(linesStarting(trace, "printText \"Caller 2\"").size(), 0u);
}

TEST_F(RunPluginTest, AMissingLogEndsTheRunSilently) {
  // No log has been written here. The 45 lines are the announcement, 43 settings reads and
  // returnToHost, which leaves no room for a screen or a wait.
  Lines trace = system_.run("");
  EXPECT_EQ(trace.size(), 45u);
  EXPECT_EQ(trace.back(), "returnToHost");
}

TEST_F(RunPluginTest, AnOddLengthOrEmptyLogShowsWholeRecordsOnly) {
  // The extra bytes stand after two whole records and are too few for a third, so the list stays
  // the same.
  for (std::size_t extra : {0u, 1u, 199u}) {
    std::string log = test::logOf({caller(1), caller(2)});
    system_.writeLog(log + std::string(extra, '\x7F'));
    EXPECT_EQ(shownNames(system_.run("\\rq")), names({2, 1})) << extra;
  }
  // A log with less than one record is not treated like a missing one: the run goes on to its
  // prompts and shows no names.
  system_.writeLog(std::string(199, 'x'));
  Lines trace = system_.run("\\rq");
  EXPECT_TRUE(shownNames(trace).empty());
  EXPECT_EQ(trace.back(), "returnToHost");
}

TEST_F(RunPluginTest, NoMemoryForTheBufferEndsOnScreen002) {
  system_.writeLog(test::logOf({caller(1)}));
  // null_memory_resource() refuses every allocation. The log holds a record because a missing log
  // would end the run with no screen at all.
  Lines trace = system_.run("k", {}, std::pmr::null_memory_resource());
  EXPECT_EQ(
      traceFrom(trace, "printText \"\\x0C\""),
      (Lines{"printText \"\\x0C\"", "setColor 0x84", "gotoXY 1 1", "printText \"ERRORCODE: 002\"",
             "setColor 0x04", "gotoXY 1 2",
             "printText \"Not enough memory to Run VANTREL.PEX !!!\"", "setColor 0x0F",
             "gotoXY 1 3", "printText \"Please inform Sysop !\"", "waitKey 107", "returnToHost"}));
}

TEST_F(RunPluginTest, AHangUpEndsTheRunAtTheNextWait) {
  system_.writeLog(test::logOf({caller(1)}));
  Lines trace = system_.run("");
  // The poll that meets the hang-up leaves "hangup" in place of its own line, so the count below
  // covers only the polls that returned. A single caller fits on one page, so no page prompt adds
  // to it.
  EXPECT_EQ(trace.back(), "hangup");
  EXPECT_EQ(system_.lastEnd, RunEnded::Why::callerHungUp);
  // The animated closing prompt polls 99,999 times without a key, then hangs up.
  EXPECT_EQ(linesStarting(trace, "pollKey").size(), 99'999u);
}

TEST_F(RunPluginTest, StaticPromptsWhenDelayIsZero) {
  std::vector<CallerRecord> records;
  // One more than the 12 that fit on a page, which brings up exactly one page prompt.
  for (int i = 0; i < 13; ++i) records.push_back(caller(i));
  system_.writeLog(records);
  system_.writeIni(withKey(completeIni(), "delay", "0"));
  Lines trace = system_.run("abc");
  EXPECT_EQ(linesStarting(trace, "pollKey").size(), 0u);
  // The a (97) answers the page prompt and b (98) the closing prompt; c is left over. Without the
  // animated prompt there is also only one wipe, hence one pause of 500.
  EXPECT_EQ(linesStarting(trace, "waitKey"), (Lines{"waitKey 97", "waitKey 98"}));
  EXPECT_EQ(linesStarting(trace, "delayMs 500").size(), 1u);
  EXPECT_EQ(trace.back(), "returnToHost");
}

TEST(RunPluginPathsTest, PathsLongerThan80BytesAreNeverCut) {
  test::TempDir top;
  const std::filesystem::path deep = test::makeLongDirectory(top.path());
  test::writeFile(deep / "VANTREL.INI", withKey(completeIni(), "delay", "0"));
  // The run asks for BINLOG.PB, so finding this file also takes a lookup that ignores case.
  test::writeFile(deep / "binlog.pb", test::logOf({caller(5)}));
  TraceSink sink;
  sink.keepLines();
  test::ScriptedHost scripted(test::boardAt(deep), deep, test::keys("xy"), sink);
  HostServices& host = scripted.host;
  // The first entry stands for the program's name and is skipped, so this run has no options.
  std::vector<std::string> arguments = {"VANTREL"};
  try {
    // runPlugin() never returns normally; the exception is the expected end, and the trace is read
    // after it.
    runPlugin(host, arguments);
  } catch (const RunEnded&) {
  }
  EXPECT_EQ(shownNames(sink.lines()), names({5}));
  EXPECT_EQ(test::readFile(deep / "USERDOES.1"), kActivityText);
}

TEST(ActivityFileTest, OneLineOrTwoWithADosLineEnd) {
  test::TempDir dir;
  HostValues values = test::boardAt(dir.path(), 12);
  writeActivityFile(values, kActivityText, "");
  EXPECT_EQ(test::readFile(dir.path() / "USERDOES.12"), "Using Vantrel V3.00 by Orlesk");
  // Writes to the same file again. The exact comparison shows that the new text replaces the old
  // one and that no line end follows the detail.
  writeActivityFile(values, kActivityText, "in the doors menu");
  EXPECT_EQ(test::readFile(dir.path() / "USERDOES.12"),
            "Using Vantrel V3.00 by Orlesk\r\nin the doors menu");
}

TEST(ActivityFileTest, LongPathsAreNeverCut) {
  test::TempDir dir;
  const std::filesystem::path deep = test::makeLongDirectory(dir.path());
  HostValues values = test::boardAt(deep, 3);
  writeActivityFile(values, kActivityText, "");
  EXPECT_EQ(test::readFile(deep / "USERDOES.3"), kActivityText);
}

TEST(ActivityFileTest, AnUnwritableFileIsPassedOver) {
  test::TempDir dir;
  // A directory under the file's name cannot be opened for writing, even by root, whom file
  // permissions would not stop. The test passes if the call returns and the directory is still
  // there.
  std::filesystem::create_directory(dir.path() / "USERDOES.1");
  HostValues values = test::boardAt(dir.path());
  writeActivityFile(values, kActivityText, "");
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "USERDOES.1"));
}

}  // namespace
}  // namespace vantrel
