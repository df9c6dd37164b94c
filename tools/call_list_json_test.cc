// binlog list --json: the door's own records and the calls on now, as data.
#include "tools/call_list_json.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "tests/test_system.h"
#include "tools/call_recorder.h"
#include "tools/record_text.h"

namespace vantrel {
namespace {

// A zone an hour east of UTC, two in summer (from the last Sunday of March, 02:00, to the
// last Sunday of October, 03:00), for every test here.
class CentralEuropeanTime {
 public:
  // tzset is needed after the change, so that the C library takes up the new zone at once.
  CentralEuropeanTime() {
    // The text is copied, since the pointer from getenv may not outlast the setenv that follows.
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  // Puts TZ back as it was, so that tests run later in the same process see their own zone again.
  ~CentralEuropeanTime() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Nothing when TZ was not set at all, which is not the same as set but empty: the destructor
  // then removes it.
  std::optional<std::string> saved_;
};

// Takes any numbers unchecked, so that a test can make dates that do not exist. The speed is not 0
// and the flags are left alone, though loginTimes looks at neither.
CallerRecord record(int day, int month, int loginHour, int loginMinute, int logoutHour,
                    int logoutMinute) {
  CallerRecord r;
  r.loginDay = static_cast<std::uint8_t>(day);
  r.loginMonth = static_cast<std::uint8_t>(month);
  r.loginHour = static_cast<std::uint8_t>(loginHour);
  r.loginMinute = static_cast<std::uint8_t>(loginMinute);
  r.logoutHour = static_cast<std::uint8_t>(logoutHour);
  r.logoutMinute = static_cast<std::uint8_t>(logoutMinute);
  r.baud = 33600;
  r.node = 1;
  return r;
}

std::string shown(const std::optional<LocalTime>& time) {
  return time ? formatLocalTime(*time) : "none";
}

// Calls loginTimes directly. It reckons without a time zone, so no zone is set up here.
TEST(CallListJsonTest, EachLoginTakesTheLatestYearBeforeTheCallAfterIt) {
  struct Case {
    const char* what;
    LocalTime now;
    std::vector<CallerRecord> newestFirst;
    std::vector<std::string> logins;
  };
  // In the third case the older call, 10:30 to 10:45, began after the newer one's login at 10:00
  // but before its logout at 11:00; bounded by the login it would fall back to 2025. In the last
  // case month 13, 31 November, day 0 and 24:00 each give none and leave the bound at now, so 1
  // May still lands in 2026.
  const Case cases[] = {
      {"this year", {2026, 12, 25, 16, 0}, {record(3, 12, 15, 58, 16, 22)}, {"2026-12-03 15:58"}},
      {"later in the year than now: last year",
       {2027, 1, 2, 9, 0},
       {record(2, 1, 8, 0, 8, 30), record(31, 12, 23, 50, 0, 10), record(2, 1, 10, 0, 10, 5)},
       {"2027-01-02 08:00", "2026-12-31 23:50", "2026-01-02 10:00"}},
      {"a call that began later but ended sooner is older in the log",
       {2026, 12, 25, 12, 0},
       {record(25, 12, 10, 0, 11, 0), record(25, 12, 10, 30, 10, 45)},
       {"2026-12-25 10:00", "2026-12-25 10:30"}},
      {"29 February in the last leap year",
       {2027, 3, 1, 0, 0},
       {record(29, 2, 12, 0, 12, 30)},
       {"2024-02-29 12:00"}},
      {"no such date, and the year goes on from the call after it",
       {2026, 12, 25, 16, 0},
       {record(7, 13, 10, 0, 10, 5), record(31, 11, 10, 0, 10, 5), record(0, 5, 1, 0, 1, 5),
        record(1, 5, 24, 0, 0, 5), record(1, 5, 9, 0, 9, 5)},
       {"none", "none", "none", "none", "2026-05-01 09:00"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> logins;
    for (const auto& login : loginTimes(c.newestFirst, c.now)) logins.push_back(shown(login));
    EXPECT_EQ(logins, c.logins) << c.what;
  }
}

// A board's system directory with a log and the states of calls begun, listed at kNow.
class CallListJsonBoardTest : public ::testing::Test {
 protected:
  // The same time as the --at text in list(); the two must be changed together.
  static constexpr LocalTime kNow{2026, 12, 25, 16, 40};

  void writeLog(std::string_view text) {
    auto parsed = parseRecordText(text);
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(std::holds_alternative<std::vector<CallerRecord>>(parsed));
    test::writeFile(dir() / "BINLOG.PB", encodeLog(std::get<std::vector<CallerRecord>>(parsed)));
  }

  // Writes the state file itself instead of going through recordLogin, so a call can have any
  // login and nothing else on the node is touched. The alias stays empty, so the list has to fill
  // it from the name.
  void begin(std::int16_t node, LocalTime login, std::string name, bool hidden = false,
             std::int32_t speed = 38400) {
    NodeState state{BegunCall{node, login, name, "", speed, hidden}, std::nullopt};
    test::writeFile(dir() / nodeStateName(node), formatNodeState(state));
  }

  // The lines of the JSON that `words` (after the system directory) ask for.
  std::vector<std::string> list(std::vector<std::string> words = {}) {
    // Put in front of the test's own words, which therefore come later and would win if they
    // repeated an option.
    words.insert(words.begin(), {dir().string(), "--json", "--at", "2026-12-25 16:40", "--output",
                                 (dir() / "calls.json").string()});
    auto options = parseCallListOptions(words);
    EXPECT_TRUE(std::holds_alternative<CallListOptions>(options));
    EXPECT_EQ(listCallsAsJson(std::get<CallListOptions>(options)), 0);
    std::vector<std::string> lines;
    std::string json = test::readFile(dir() / "calls.json");
    // Each turn takes one line and moves just past its end. This counts on the text ending with a
    // line break, as callListJson writes it.
    for (std::size_t at = 0; at < json.size();) {
      std::size_t end = json.find('\n', at);
      lines.push_back(json.substr(at, end - at));
      at = end + 1;
    }
    return lines;
  }

  const std::filesystem::path& dir() const { return temp_.path(); }

  // Made anew with the fixture for each test and in force before its body runs, so the offsets
  // expected in the output do not depend on the machine's zone.
  CentralEuropeanTime zone_;
  test::TempDir temp_;
};

// Hidden callers (flags 0x800), local logins (speed 0), names with markup, quotes and bytes
// past 0x7F, an empty alias and one call on another node.
constexpr std::string_view kLog =
    "03 12 09:53 11:24 1 300 0 \"Kari Lindqvist\" \"Wolf\"\n"
    "03 12 11:09 12:40 3 38400 0x800 \"Sysop Hidden\" \"\"\n"
    "03 12 13:41 13:55 4 0 0 \"Local Login\" \"\"\n"
    "03 12 15:58 16:22 2 38400 0 \"<script>&\\\"x\\\"\" \"J\\x94rg \\x80\\x9b\\x01\\xff\"\n"
    "24 12 23:50 00:10 2 33600 0 \"Aino Halonen\" \"\"\n";

// Of the states only nodes 2 and 4 may show: 5 is too old, 6 hidden, 7 at speed 0, 8 being ended,
// 9 unreadable and 10 a link. Of the five log records, the hidden one and the one at speed 0 drop
// out.
TEST_F(CallListJsonBoardTest, TheDoorsRecordsComeAfterTheCallsOnNow) {
  writeLog(kLog);
  begin(2, {2026, 12, 25, 16, 31}, "Ruben <b>");
  begin(4, {2026, 12, 25, 15, 2}, "Marta Oyelaran");
  begin(5, {2026, 12, 23, 9, 0}, "Never Ended");  // more than a day ago
  begin(6, {2026, 12, 25, 16, 0}, "Hidden Sysop", true);
  begin(7, {2026, 12, 25, 16, 1}, "Local Sysop", false, 0);
  // With an EndingCall set, the state stands for a call whose record is on its way into the log.
  NodeState ending{BegunCall{8, {2026, 12, 25, 16, 5}, "Leaving", "", 38400, false},
                   EndingCall{{2026, 12, 25, 16, 39}, 0}};
  test::writeFile(dir() / nodeStateName(8), formatNodeState(ending));
  test::writeFile(dir() / "BINCALL.9", "not a state");
  test::writeFile(dir() / "BINCALL.3.lock", "");
  // A link in a state's place is no state, as the events find it: not followed.
  const NodeState linked{BegunCall{10, {2026, 12, 25, 16, 20}, "Linked", "", 38400, false},
                         std::nullopt};
  test::writeFile(dir() / "elsewhere", formatNodeState(linked));
  std::filesystem::create_symlink(dir() / "elsewhere", dir() / nodeStateName(10));

  EXPECT_EQ(
      list(),
      (std::vector<std::string>{
          R"({"generated":"2026-12-25T16:40:00+01:00","calls":[)",
          R"({"on_now":true,"name":"Ruben \u003cb\u003e","alias":"Ruben \u003cb\u003e","node":2,"login":"2026-12-25T16:31:00+01:00","logout":null,"minutes":null,"speed":38400,"hidden":false},)",
          R"({"on_now":true,"name":"Marta Oyelaran","alias":"Marta Oyelaran","node":4,"login":"2026-12-25T15:02:00+01:00","logout":null,"minutes":null,"speed":38400,"hidden":false},)",
          R"({"on_now":false,"name":"Aino Halonen","alias":"Aino Halonen","node":2,"login":"2026-12-24T23:50:00+01:00","logout":"2026-12-25T00:10:00+01:00","minutes":20,"speed":33600,"hidden":false},)",
          R"({"on_now":false,"name":"\u003cscript\u003e\u0026\"x\"","alias":"Jörg Ç¢☺)"
          "\u00a0"  // 0xFF, the non-breaking space
          R"(","node":2,"login":"2026-12-03T15:58:00+01:00","logout":"2026-12-03T16:22:00+01:00","minutes":24,"speed":38400,"hidden":false},)",
          R"({"on_now":false,"name":"Kari Lindqvist","alias":"Wolf","node":1,"login":"2026-12-03T09:53:00+01:00","logout":"2026-12-03T11:24:00+01:00","minutes":91,"speed":300,"hidden":false})",
          "]}",
      }));
}

TEST_F(CallListJsonBoardTest, CountNodeAndAllAreTheDoorsOwn) {
  writeLog(kLog);
  begin(2, {2026, 12, 25, 16, 31}, "On Two");
  begin(4, {2026, 12, 25, 15, 2}, "On Four");
  begin(6, {2026, 12, 25, 16, 0}, "Hidden Sysop", true);
  // Gives the name on each call's line, with "now " before it for a call on now.
  auto names = [&](std::vector<std::string> words) {
    std::vector<std::string> found;
    for (const std::string& line : list(std::move(words))) {
      std::size_t at = line.find("\"name\":\"");
      // The opening and closing lines hold no name and are passed over.
      if (at == std::string::npos) continue;
      // The length of the text searched for, quotes and colon included, so that the name starts
      // here.
      at += 8;
      // The name ends at the first quote, an escaped one too. So the one with markup is cut after
      // the backslash of its first \", which is why the names expected below end in a backslash.
      found.push_back((line.find("\"on_now\":true") != std::string::npos ? "now " : "") +
                      line.substr(at, line.find('"', at) - at));
    }
    return found;
  };
  // Two records from the log, while both calls on now stay: the count does not touch them.
  EXPECT_EQ(names({"--count", "2"}),
            (std::vector<std::string>{"now On Two", "now On Four", "Aino Halonen",
                                      "\\u003cscript\\u003e\\u0026\\"}));
  EXPECT_EQ(names({"--node=2"}), (std::vector<std::string>{"now On Two", "Aino Halonen",
                                                           "\\u003cscript\\u003e\\u0026\\"}));
  // A count of 0 takes nothing from the log, but the call on now at node 4 remains.
  EXPECT_EQ(names({"--count", "0", "--node", "4"}), (std::vector<std::string>{"now On Four"}));
  EXPECT_EQ(names({"--all", "--node", "4"}),
            (std::vector<std::string>{"now On Four", "Local Login"}));
  // The hidden call from 16:00 takes its place by login time, between 16:31 and 15:02. The three
  // records from the log now include the local login, which the list leaves out without --all.
  EXPECT_EQ(
      names({"--all", "--count", "3"}),
      (std::vector<std::string>{"now On Two", "now Hidden Sysop", "now On Four", "Aino Halonen",
                                "\\u003cscript\\u003e\\u0026\\", "Local Login"}));
}

// No BINLOG.PB is written, and list() expects exit status 0: a missing log in a directory is no
// error.
TEST_F(CallListJsonBoardTest, ABoardWithoutALogYetListsItsCallsOnNow) {
  begin(1, {2026, 12, 25, 16, 39}, "First Caller");
  const std::vector<std::string> lines = list();
  // The opening line, the one call and the closing line. An ASSERT, since lines[1] is read next.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[1].find("\"name\":\"First Caller\""), std::string::npos);
}

TEST(CallListJsonOptionsTest, WrongWordsAreTold) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // Each case has one thing wrong. --json=yes is refused while its word is read, before the check
  // for a missing --json, and -1 reaches --count as its value.
  const Case cases[] = {
      {{"dir"}, "list writes JSON only with --json"},
      {{"--json"}, "list needs a system directory or a log"},
      {{"a", "b", "--json"}, "list takes one system directory or log, not two"},
      {{"a", "--json", "--count", "-1"}, "--count takes a number from 0 to 32767, not '-1'"},
      {{"a", "--json", "--count"}, "--count needs a value"},
      {{"a", "--json", "--node", "x"}, "--node takes a number from -32768 to 32767, not 'x'"},
      {{"a", "--json", "--at", "today"}, "--at takes \"YYYY-MM-DD HH:MM\", not 'today'"},
      {{"a", "--json=yes"}, "--json takes no value"},
      {{"a", "--json", "--hidden"}, "list has no option '--hidden'"},
  };
  for (const Case& c : cases) {
    auto parsed = parseCallListOptions(c.words);
    // An ASSERT, as std::get below would throw if the words had been accepted.
    ASSERT_TRUE(std::holds_alternative<ParseError>(parsed)) << c.message;
    EXPECT_EQ(std::get<ParseError>(parsed).message, c.message);
  }
}

}  // namespace
}  // namespace vantrel
