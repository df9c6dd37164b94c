/*
 * Tests the text form and the log bytes of caller records. Good lines are parsed field by field
 * and listed again, damaged lines must name the right field and line, and a log with a torn end
 * must still give its whole records.
 */
#include "tools/record_text.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(RecordTextTest, ALineGivesEveryFieldAndListsBackTheSame) {
  // The lines also differ in how they end: one has a carriage return, one is blank and the last
  // has no line end. The last record sits at the limits of its types and leaves out the alias.
  auto parsed = parseRecordText(
      "# day month login logout node baud flags name alias\n"
      "07 12 23:50 00:10 -2 0x7FFFFFFF 0x800 \"Kari \\\"K\\\" \\xFF\" \"Wolf\"\r\n"
      "\n"
      "255 0 255:0 0:255 32767 -2147483648 0 \"No alias\"");
  ASSERT_TRUE(std::holds_alternative<std::vector<CallerRecord>>(parsed));
  const auto& records = std::get<std::vector<CallerRecord>>(parsed);
  ASSERT_EQ(records.size(), 2u);
  const CallerRecord& first = records[0];
  EXPECT_EQ(first.loginDay, 7);
  EXPECT_EQ(first.loginMonth, 12);
  EXPECT_EQ(first.loginHour, 23);
  EXPECT_EQ(first.loginMinute, 50);
  EXPECT_EQ(first.logoutHour, 0);
  EXPECT_EQ(first.logoutMinute, 10);
  EXPECT_EQ(first.node, -2);
  EXPECT_EQ(first.baud, 0x7FFFFFFF);
  EXPECT_EQ(first.flags, 0x800u);
  EXPECT_EQ(first.name, "Kari \"K\" \xFF");
  EXPECT_EQ(first.alias, "Wolf");
  EXPECT_EQ(records[1].alias, "");
  // Listing fixes the notation: the baud was given in hex and comes back as decimal, while the
  // flags are written in hex.
  EXPECT_EQ(formatRecordLine(first),
            "07 12 23:50 00:10 -2 2147483647 0x800 \"Kari \\\"K\\\" \\xFF\" \"Wolf\"");
}

TEST(RecordTextTest, TheFirstBadFieldIsNamedWithItsLine) {
  // Each row keeps the fields before the bad one valid, since parsing stops at the first failure.
  // Where a number is just out of range, it is by one: 256, 32768, 2147483648 or -1.
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"256 1 0:0 0:0 1 0 0 \"n\"", "line 2: the day must be a number from 0 to 255"},
      {"1 x 0:0 0:0 1 0 0 \"n\"", "line 2: the month must be a number from 0 to 255"},
      {"1 1 0 0:0 1 0 0 \"n\"", "line 2: the login must be HOURS:MINUTES, each from 0 to 255"},
      {"1 1 0:0 0:256 1 0 0 \"n\"", "line 2: the logout must be HOURS:MINUTES, each from 0 to 255"},
      {"1 1 0:0 0:0 32768 0 0 \"n\"", "line 2: the node must be a number from -32768 to 32767"},
      {"1 1 0:0 0:0 1 2147483648 0 \"n\"", "line 2: the baud must be a signed 32-bit number"},
      {"1 1 0:0 0:0 1 0 -1 \"n\"", "line 2: the flags must be a number from 0 to 0xFFFFFFFF"},
      {"1 1 0:0 0:0 1 0 0 n", "line 2: the name must be a quoted string"},
      {"1 1 0:0 0:0 1 0 0 \"n", "line 2: the name must be a quoted string"},
      {"1 1 0:0 0:0 1 0 0 \"n\" \"a\" x",
       "line 2: the alias must be a quoted string, and nothing may follow it"},
  };
  // The heading puts the bad line second, which shows that comment lines are counted. The good
  // line after it must not turn the error into a result.
  for (const auto& c : cases) {
    auto parsed =
        parseRecordText(std::string("# heading\n") + c.line + "\n1 1 0:0 0:0 1 0 0 \"ok\"");
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.line;
    EXPECT_EQ(std::get<ParseError>(parsed).message, c.message) << c.line;
  }
}

TEST(RecordTextTest, ALogDecodesToItsWholeRecordsInOrder) {
  CallerRecord first, second;
  first.name = "Kari", first.node = 3;
  second.name = "Wolf", second.baud = 2400;
  const std::string log = encodeLog({first, second});
  // The tails are no bytes, a few, and one byte less than a record, the longest that must still be
  // dropped.
  for (const std::string& end :
       {std::string(), std::string("torn"), std::string(kCallerRecordSize - 1, 'x')}) {
    const std::vector<CallerRecord> records = decodeLog(log + end);
    ASSERT_EQ(records.size(), 2u) << end.size();
    EXPECT_EQ(records[0].name, "Kari");
    EXPECT_EQ(records[0].node, 3);
    EXPECT_EQ(records[1].name, "Wolf");
    EXPECT_EQ(records[1].baud, 2400);
  }
  // With less than one record in the log the result is an empty list, not an error.
  EXPECT_TRUE(decodeLog("torn").empty());
}

}  // namespace
}  // namespace vantrel
