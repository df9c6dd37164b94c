/*
 * Follows a begun call into the forms it is kept in: the caller record with its encoded bytes, and
 * the node state text that is written and read back. The local times that both rest on are tested
 * here too. Most tests start from one sample call and change just the fields they are about. The
 * record's byte positions and one state text are spelled out literally, so a format change fails
 * here even when writer and reader still agree with each other.
 */
#include "tools/call_state.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vantrel {
namespace {

// The login is ten minutes before midnight, so a short call already ends on the next day.
BegunCall kari(LocalTime login = {2026, 12, 23, 23, 50}) {
  return BegunCall{3, login, "Kari Lindqvist", "Wolf", 38400, false};
}

// The size is passed along because a record holds zero bytes, at which a plain C string would end.
std::string bytesOf(const RecordBytes& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

TEST(CallStateTest, TheRecordOfOneCallIsTheLogsBytes) {
  BegunCall call = kari();
  call.hidden = true;
  // Starting from zeros makes the comparison cover the bytes not set below as well: gaps between
  // fields and the unused tails of the texts must be zero.
  std::string expected(200, '\0');
  expected[0] = 23;  // login day, month
  expected[1] = 12;
  expected[3] = 23;  // login 23:50
  expected[4] = 50;
  expected[6] = 0;  // logout 00:10
  expected[7] = 10;
  std::memcpy(&expected[9], "Kari Lindqvist", 14);
  expected[97] = '\x00';  // 38400 = 0x9600, little-endian
  expected[98] = '\x96';
  expected[101] = 3;       // node
  // The flags are little-endian like the speed: the low byte of 0x800 at 115 stays zero and the
  // second byte holds 0x08.
  expected[116] = '\x08';  // flags 0x800: a hidden caller
  std::memcpy(&expected[119], "Wolf", 4);
  EXPECT_EQ(bytesOf(encodeCallerRecord(callRecord(call, {2026, 12, 24, 0, 10}))), expected);
}

TEST(CallStateTest, TextTooLongForItsFieldIsCutAndNeverSpills) {
  BegunCall call = kari();
  call.name = std::string(120, 'N');
  call.alias = std::string(100, 'A');
  call.speed = -1;  // every byte of the speed set: a spill would change it
  const RecordBytes bytes = encodeCallerRecord(callRecord(call, call.login));
  const CallerRecord back = decodeCallerRecord(bytes);
  // The name field runs from byte 9 to 96, which is 88 bytes: 87 of text and a closing zero. The
  // alias has 81 bytes from 119, so 80 of text remain.
  EXPECT_EQ(back.name, std::string(87, 'N'));
  EXPECT_EQ(back.alias, std::string(80, 'A'));
  EXPECT_EQ(back.baud, -1);
  EXPECT_EQ(back.node, 3);
  // Bytes 96 and 199 are the last of the two text fields. They must stay zero even when the text
  // is cut, or a reader would run past the field's end.
  EXPECT_EQ(bytes[96], std::byte{0});
  EXPECT_EQ(bytes[199], std::byte{0});
  // The length 14 is given because the constructor would otherwise stop at the zero byte and the
  // test would see only "Kari" from the start.
  call.name = std::string("Kari\0Lindqvist", 14);  // a zero byte ends the text
  EXPECT_EQ(callRecord(call, call.login).name, "Kari");
}

TEST(CallStateTest, TheLogoutTimeOfDayWhateverTheDate) {
  struct Case {
    const char* what;
    LocalTime logout;
    int hour, minute;
  };
  // A logout earlier than the login is replaced by the login's time. The last row shows that the
  // dates count too: 23:55 is later in the day than 23:50, but it lies a day before.
  const std::vector<Case> cases = {
      {"the same hour", {2026, 12, 23, 23, 58}, 23, 58},
      {"across midnight", {2026, 12, 24, 0, 10}, 0, 10},
      {"longer than a day", {2026, 12, 25, 1, 5}, 1, 5},
      {"across the year", {2027, 1, 1, 0, 0}, 0, 0},
      {"a clock set back: the login time", {2026, 12, 23, 23, 40}, 23, 50},
      {"a clock set back by a day", {2026, 12, 22, 23, 55}, 23, 50},
  };
  for (const Case& c : cases) {
    CallerRecord record = callRecord(kari(), c.logout);
    EXPECT_EQ(record.loginDay, 23) << c.what;
    EXPECT_EQ(record.loginMonth, 12) << c.what;
    EXPECT_EQ(record.loginHour, 23) << c.what;
    EXPECT_EQ(record.loginMinute, 50) << c.what;
    EXPECT_EQ(record.logoutHour, c.hour) << c.what;
    EXPECT_EQ(record.logoutMinute, c.minute) << c.what;
  }
}

TEST(CallStateTest, LocalTimesAreWholeDaysOfTheCalendar) {
  EXPECT_EQ(parseLocalTime("2026-12-23 18:40"), (LocalTime{2026, 12, 23, 18, 40}));
  EXPECT_EQ(parseLocalTime("2028-02-29  00:00"), (LocalTime{2028, 2, 29, 0, 0}));
  // Each text breaks one rule, such as a missing time, a blank at the end, a day the month lacks
  // (2026 is no leap year) or a field with too few digits.
  for (const char* wrong :
       {"", "2026-12-23", "2026-12-23 18:40 ", "2026-13-01 00:00", "2026-00-01 00:00",
        "2026-02-29 00:00", "2026-04-31 00:00", "2026-12-23 24:00", "2026-12-23 12:60",
        "2026-12-23T18:40", "26-12-23 18:40", "2026-12-23 8:40"}) {
    EXPECT_FALSE(parseLocalTime(wrong)) << wrong;
  }
  EXPECT_EQ(formatLocalTime({2026, 1, 2, 3, 4}), "2026-01-02 03:04");
}

TEST(CallStateTest, TheNodeStateReadsBackAsItWasWritten) {
  BegunCall call = kari();
  // A quote, a backslash and a control byte are what the quoted form has to escape to stay on one
  // line.
  call.name = "Quote \" and \\ and \x01";
  call.hidden = true;
  call.speed = 0;
  for (const NodeState& state :
       {NodeState{call, std::nullopt}, NodeState{call, EndingCall{{2026, 12, 24, 0, 10}, 12400}}}) {
    auto parsed = parseNodeState(formatNodeState(state));
    ASSERT_TRUE(std::holds_alternative<NodeState>(parsed)) << formatNodeState(state);
    const NodeState& back = std::get<NodeState>(parsed);
    // Comparing the two texts covers all that the format writes, including the login time and
    // speed that are not compared one by one.
    EXPECT_EQ(formatNodeState(back), formatNodeState(state));
    EXPECT_EQ(back.call.name, call.name);
    EXPECT_EQ(back.call.hidden, true);
    EXPECT_EQ(back.ending.has_value(), state.ending.has_value());
  }
  // With no ending known yet, the record in the text carries the login time as its logout too,
  // hence 23:50 twice.
  EXPECT_EQ(formatNodeState({kari(), std::nullopt}),
            "# binlog: the call on node 3, begun and not yet ended\n"
            "login 2026-12-23 23:50\n"
            "call 23 12 23:50 23:50 3 38400 0x0 \"Kari Lindqvist\" \"Wolf\"\n");
}

TEST(CallStateTest, AStateFileThatIsNotOneIsSaidToBeBroken) {
  const std::string good = formatNodeState({kari(), std::nullopt});
  // The texts with just a login or just a call line show that neither line is enough without the
  // other.
  for (const std::string& text : std::vector<std::string>{
           "",
           good.substr(0, good.size() / 2),  // a file cut short
           "login 2026-12-23 23:50\n",
           "call 23 12 23:50 23:50 3 38400 0x0 \"Kari\"\n",
           good + "logout 2026-12-24 00:10\n",  // an ending without its log size
           good + "log-size x\nlogout 2026-12-24 00:10\n",
           good + "stray\n",
       }) {
    EXPECT_TRUE(std::holds_alternative<ParseError>(parseNodeState(text))) << text;
  }
}

}  // namespace
}  // namespace vantrel
