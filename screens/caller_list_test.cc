/*
 * Runs the list against a scripted host whose sink keeps each host call as a line of text, then
 * checks those lines. layout() supplies the config, callers() the records and frame() the lines
 * that open each page. Tests that need one run go through the fixture's show(); those that run the
 * list repeatedly mostly set up a sink and host of their own, so that the traces don't mix.
 */
#include "screens/caller_list.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

// Gives the columns different colours and x positions, so that a mixed-up key shows in the trace.
// The show keys are left alone: tests that expect all columns rely on the defaults of ListConfig.
// The node column starts one row below the others, which proves that each column uses its own row
// key.
ListConfig layout() {
  ListConfig c;
  c.ansiname = "BACK";
  c.moretext = "More";
  c.morex = 20;
  c.morey = 23;
  c.delay = 0;
  c.userperscreen = 12;
  c.farbe1 = 0x10E;  // used by its low 8 bits
  c.farbe2 = 2, c.farbe3 = 3, c.farbe4 = 4, c.farbe5 = 5, c.farbe6 = 6, c.farbe7 = 7;
  c.farbe8 = 8;
  c.namesx = 2, c.namesy = 4, c.datex = 30, c.datey = 4, c.timeinx = 38, c.timeiny = 4;
  c.minusx = 44, c.minusy = 4, c.timeoutx = 46, c.timeouty = 4, c.onlinex = 53;
  c.onliney = 4, c.nodex = 62, c.nodey = 5, c.baudx = 70, c.baudy = 4;
  return c;
}

class CallerListTest : public ::testing::Test {
 protected:
  // The lines belong to the sink_ member, which outlives the scripted host created here, so
  // callers can go on reading them after the return.
  const Lines& show(const ListConfig& config, const std::vector<CallerRecord>& records,
                    std::string_view keys = "", bool useAlias = false) {
    sink_.keepLines();
    test::ScriptedHost scripted(HostValues{}, ".", test::keys(keys), sink_);
    HostServices& host = scripted.host;
    showCallerList(host, config, records, useAlias);
    return sink_.lines();
  }
  TraceSink sink_;
};

std::vector<CallerRecord> callers(int n) {
  std::vector<CallerRecord> records;
  for (int i = 0; i < n; ++i) records.push_back(test::caller(i));
  return records;
}

// The title is printed one character at a time, each with its own gotoXY, so a frame is 4 + 80 * 2
// = 164 lines.
Lines frame() {
  Lines lines = {"printText \"\\x0C\"", "showScreenFile \"BACK\" \"\"", "setColor 0x1F",
                 "gotoXY 1 1"};
  for (std::size_t k = 0; k < kTitleLine.size(); ++k) {
    lines.push_back("gotoXY " + std::to_string(k + 1) + " 1");
    lines.push_back("printText " + test::quoteTrace(kTitleLine.substr(k, 1)));
  }
  return lines;
}

TEST_F(CallerListTest, TitleIsOneFullRowOfTheProgramsName) {
  EXPECT_EQ(kTitleLine.size(), 80u);
  EXPECT_TRUE(kTitleLine.starts_with("Vantrel V3.00"));
}

TEST_F(CallerListTest, OneCallerEveryColumnInOrderAtItsPlaceAndColour) {
  CallerRecord r;
  r.loginDay = 7, r.loginMonth = 13, r.loginHour = 9, r.loginMinute = 5;
  r.logoutHour = 9, r.logoutMinute = 25;
  r.name = "100% Sysop";
  r.alias = "Wolf";
  r.baud = 2400;
  r.node = 3;
  Lines expected = frame();
  Lines columns = {"setColor 0x0E", "gotoXY 2 4",  "printText \"100% Sysop\"",
                   "setColor 0x02", "gotoXY 30 4", "printText \"07 ???\"",
                   "setColor 0x03", "gotoXY 38 4", "printText \"09:05\"",
                   "setColor 0x04", "gotoXY 44 4", "printText \"-\"",
                   "setColor 0x05", "gotoXY 46 4", "printText \"09:25\"",
                   "setColor 0x06", "gotoXY 53 4", "printText \"( 20')\"",
                   "setColor 0x07", "gotoXY 62 5", "printText \"  3\"",
                   "setColor 0x08", "gotoXY 70 4", "printText \" 2400\""};
  expected.insert(expected.end(), columns.begin(), columns.end());
  EXPECT_EQ(show(layout(), {r}), expected);
}

// The field widths are minimums: 115200 takes six characters where five are set, and node 1000
// takes four. The last row has times no clock shows: 99:99 to 00:00 is -6039 minutes, and one
// added day leaves -4599.
TEST_F(CallerListTest, Formats) {
  const struct {
    std::uint8_t day, month, inHour, inMinute, outHour, outMinute;
    std::int32_t baud;
    std::int16_t node;
    const char *date, *in, *out, *online, *nodeText, *baudText;
  } cases[] = {
      {1, 1, 23, 50, 0, 10, 300, 1, "01 Jan", "23:50", "00:10", "( 20')", "  1", "  300"},
      {31, 12, 0, 0, 23, 59, 115200, 255, "31 Dec", "00:00", "23:59", "(1439')", "255", "115200"},
      {9, 0, 12, 0, 12, 0, 33600, -1, "09 ???", "12:00", "12:00", "(  0')", " -1", "33600"},
      {99, 255, 99, 99, 0, 0, -2400, 1000, "99 ???", "99:99", "00:00", "(-4599')", "1000", "-2400"},
  };
  for (const auto& c : cases) {
    CallerRecord r;
    r.loginDay = c.day, r.loginMonth = c.month, r.loginHour = c.inHour;
    r.loginMinute = c.inMinute, r.logoutHour = c.outHour, r.logoutMinute = c.outMinute;
    r.baud = c.baud, r.node = c.node, r.name = "N";
    TraceSink sink;
    sink.keepLines();
    test::ScriptedHost scripted(HostValues{}, ".", {}, sink);
    HostServices& host = scripted.host;
    showCallerList(host, layout(), std::vector<CallerRecord>{r}, false);
    // Starting at the name column's colour drops the frame, whose title would otherwise add 80
    // printText lines of its own.
    Lines texts = test::linesStarting(test::traceFrom(sink.lines(), "setColor 0x0E"), "printText");
    EXPECT_EQ(texts, (Lines{"printText \"N\"", "printText \"" + std::string(c.date) + "\"",
                            "printText \"" + std::string(c.in) + "\"", "printText \"-\"",
                            "printText \"" + std::string(c.out) + "\"",
                            "printText \"" + std::string(c.online) + "\"",
                            "printText \"" + std::string(c.nodeText) + "\"",
                            "printText \"" + std::string(c.baudText) + "\""}))
        << c.date;
  }
}

TEST_F(CallerListTest, ControlBytesInNamesCannotTouchTheScreen) {
  CallerRecord r = test::caller(1);
  // Seven bytes here must turn into "?": the escape before "[2J", then the six from 0x0C to 0x7F.
  // The "%s%n" must stay literal, and 0xDB lies above the replaced range.
  r.name = "\x1B[2J\x0C\x08\x0D\x01\x1F\x7F%s%n ok\xDB";
  r.alias = "A\x1B[31mB";
  ListConfig c = layout();
  // With the other columns hidden, the name is the sole text after the frame, so it is also the
  // last line of the trace.
  c.showdate = c.showtimein = c.showminus = c.showtimeout = c.showonline = c.shownode = 0;
  c.showbaud = 0;
  // The title contains no question mark, so this prefix picks out the name alone.
  EXPECT_EQ(test::linesStarting(show(c, {r}), "printText \"?"),
            (Lines{"printText \"?[2J??????%s%n ok\\xDB\""}));
  TraceSink sink;
  sink.keepLines();
  test::ScriptedHost scripted(HostValues{}, ".", {}, sink);
  HostServices& host = scripted.host;
  showCallerList(host, c, std::vector<CallerRecord>{r}, true);
  EXPECT_EQ(sink.lines().back(), "printText \"A?[31mB\"");
}

TEST_F(CallerListTest, PagesOfTwelveWithPromptsOnlyBetweenPages) {
  // 12 and 24 end exactly on a full page, where no prompt may follow; 13 and 25 put a single
  // caller on a fresh page.
  for (int n : {25, 24, 12, 13}) {
    TraceSink sink;
    sink.keepLines();
    // One key for each wait; 25 callers need the most, two.
    test::ScriptedHost scripted(HostValues{}, ".", test::keys("abc"), sink);
    HostServices& host = scripted.host;
    ListConfig c = layout();
    c.shownode = 0;  // the node column stands a row lower
    showCallerList(host, c, callers(n), false);
    const Lines& t = sink.lines();
    std::vector<std::size_t> waits, frames;
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i].starts_with("waitKey")) waits.push_back(i);
      if (t[i] == "printText \"\\x0C\"") frames.push_back(i);
    }
    // Subtracting 1 first keeps a full last page from counting: 24 gives 23 / 12 = 1, 25 gives 2.
    std::size_t prompts = static_cast<std::size_t>((n - 1) / 12);
    EXPECT_EQ(waits.size(), prompts) << n;
    EXPECT_EQ(frames.size(), prompts + 1) << n;
    // The prompt follows the 12th caller's speed column and precedes the next frame.
    for (std::size_t p = 0; p < prompts; ++p) {
      // The still prompt makes seven host calls before its waitKey: position, colour and text,
      // then four for the block cursor. The eighth line back is therefore the last column of the
      // caller above it.
      EXPECT_EQ(t[waits[p] - 8], "printText \"" + std::string(" 2400") + "\"") << n;
      EXPECT_EQ(t[waits[p] - 7], "gotoXY 20 23") << n;
      EXPECT_EQ(t[waits[p] + 1], "printText \"\\x0C\"") << n;
    }
    // Each page's rows start again at the first row.
    EXPECT_EQ(test::linesStarting(t, "gotoXY 2 ").size(), n + frames.size()) << n;
    // Row 16 would be a thirteenth caller on the page, 4 + 12.
    EXPECT_EQ(test::linesStarting(t, "gotoXY 2 16").size(), 0u) << n;
    EXPECT_EQ(test::linesStarting(t, "gotoXY 2 4").size(), prompts + 1) << n;
    EXPECT_EQ(t.back(), "printText \" 2400\"") << n;  // no prompt after the last caller
  }
}

TEST_F(CallerListTest, NoCallersShowsTheFrameAlone) {
  EXPECT_EQ(show(layout(), {}), frame());
}

// Callers count towards the page even when nothing of them is drawn, so 13 of them still wait once
// after the twelfth.
TEST_F(CallerListTest, AllColumnsHiddenStillPromptsEveryPage) {
  ListConfig c = layout();
  c.showname = c.showdate = c.showtimein = c.showminus = c.showtimeout = c.showonline = 0;
  c.shownode = c.showbaud = 0;
  // One poll per step, and the first key is Enter, so the prompt ends after a single pass of its
  // loop.
  c.delay = 1;
  const Lines& t = show(c, callers(13), "\\r");
  Lines expected = frame();
  // The prompt is drawn first in the colour left in force: the title's 0x1F.
  expected.insert(expected.end(), {"gotoXY 20 23", "gotoXY 20 23", "gotoXY 20 23",
                                   "printText \"More\"", "gotoXY 79 24", "pollKey 13"});
  Lines page2 = frame();
  expected.insert(expected.end(), page2.begin(), page2.end());
  EXPECT_EQ(t, expected);
}

// The comparison is with exactly 1, so 2 and -1 hide a column just as 0 does; the date column,
// left as it was, is still drawn.
TEST_F(CallerListTest, AShowKeyOtherThanOneHidesItsColumn) {
  ListConfig c = layout();
  c.showbaud = 2;
  c.showname = -1;
  const Lines& t = show(c, callers(1));
  EXPECT_EQ(test::linesStarting(t, "gotoXY 70 4").size(), 0u);
  EXPECT_EQ(test::linesStarting(t, "gotoXY 2 4").size(), 0u);
  EXPECT_EQ(test::linesStarting(t, "gotoXY 30 4").size(), 1u);
}

TEST_F(CallerListTest, WithoutPagesRowsRunOnBelowTheScreen) {
  ListConfig c = layout();
  c.userperscreen = 0;
  const Lines& t = show(c, callers(30));
  EXPECT_EQ(test::linesStarting(t, "printText \"\\x0C\"").size(), 1u);
  // The thirtieth caller stands at 4 + 29 = 33, with no new page to bring the rows back to 4.
  EXPECT_EQ(test::linesStarting(t, "gotoXY 2 33").size(), 1u);
}

// The rows would run from 32760 to 32769. The eighth caller lands on 32767 by itself and the last
// two are held there, which makes three.
TEST_F(CallerListTest, FarRowsStayWithin16Bits) {
  ListConfig c = layout();
  c.userperscreen = -1;
  c.namesy = 32760;
  const Lines& t = show(c, callers(10));
  EXPECT_EQ(test::linesStarting(t, "gotoXY 2 32767").size(), 3u);
}

// The second pair has equal times: a difference of 0 is not negative, so it stays 0 and does not
// become a whole day.
TEST(MinutesOnlineTest, AcrossMidnightAddsADay) {
  CallerRecord r;
  r.loginHour = 23, r.loginMinute = 50, r.logoutHour = 0, r.logoutMinute = 10;
  EXPECT_EQ(minutesOnline(r), 20);
  r.loginHour = 10, r.loginMinute = 0, r.logoutHour = 10, r.logoutMinute = 0;
  EXPECT_EQ(minutesOnline(r), 0);
}

}  // namespace
}  // namespace vantrel
