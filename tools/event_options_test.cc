/*
 * Sends whole command lines through parsing and resolving in one go and looks at the outcome,
 * either an error message or a call. One table holds wrong command lines with the exact text each
 * must produce. The other lays options over a drop file written to a temporary directory, to show
 * which source wins for each field. The clock is a constant, so the login times can be compared
 * exactly.
 */
#include "tools/event_options.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

// Stands in for the clock: a call without --at must have exactly this time as its login.
constexpr LocalTime kNow{2026, 12, 23, 18, 40};

// An error from parsing is returned at once, and otherwise the one from resolving, so a table row
// need not know which step refuses it.
std::variant<BegunCall, ParseError> resolve(std::vector<std::string> words) {
  auto parsed = parseEventOptions(words);
  if (auto* error = std::get_if<ParseError>(&parsed)) return *error;
  return resolveEvent(std::get<EventOptions>(parsed), kNow);
}

// A call gives "no error", which matches no expected message. A wrong command line that is
// accepted by mistake therefore shows up as a plain mismatch.
std::string errorOf(const std::variant<BegunCall, ParseError>& result) {
  auto* error = std::get_if<ParseError>(&result);
  return error ? error->message : "no error";
}

TEST(EventOptionsTest, WrongCommandLinesSayWhatIsWrong) {
  struct Case {
    std::vector<std::string> words;
    std::string message;
  };
  // The two rows that ask for --name or --alias pass the parser and fail in resolveEvent; the
  // others fail while parsing. Some rows lack more than one thing, and the first problem found
  // decides: "/other" is refused before the missing name matters. The last row has an escape byte
  // in the option, which must come back as the readable text \x1B.
  const std::vector<Case> cases = {
      {{"login", "--node", "3", "--name", "A"}, "binlog login needs the system directory"},
      {{"login", "/bbs", "--name", "A"}, "binlog login needs --node or --dropfile"},
      {{"login", "/bbs", "--node", "3"}, "binlog login needs --name or --alias"},
      {{"login", "/bbs", "--node", "3", "--name", "", "--alias="},
       "binlog login needs --name or --alias"},
      {{"login", "/bbs", "/other", "--node", "3"},
       "one system directory only: \"/other\" is a second (a value with blanks needs quotes)"},
      {{"login", "/bbs", "--node", "x", "--name", "A"},
       "--node takes a node number from -32768 to 32767"},
      {{"login", "/bbs", "--node", "40000"}, "--node takes a node number from -32768 to 32767"},
      {{"login", "/bbs", "--node", "3", "--speed", "-1", "--name", "A"},
       "--speed takes a number of bits per second from 0 to 2147483647"},
      {{"login", "/bbs", "--node", "3", "--at", "2026-12-23", "--name", "A"},
       "--at takes a local time as \"YYYY-MM-DD HH:MM\""},
      {{"login", "/bbs", "--node"}, "--node needs a value"},
      {{"login", "/bbs", "--hidden=1"}, "\"--hidden\" is not an option of binlog login"},
      {{"logout", "/bbs", "--node", "3", "--name", "A"},
       "\"--name\" is not an option of binlog logout"},
      {{"logout", "/bbs", "--node", "3", "--hidden"},
       "\"--hidden\" is not an option of binlog logout"},
      {{"logout", "/bbs", "--nodes", "3"}, "\"--nodes\" is not an option of binlog logout"},
      {{"logout", "/bbs", "--\x1b[2J", "3"}, "\"--\\x1B[2J\" is not an option of binlog logout"},
  };
  // The second word labels the row; each row has at least two.
  for (const Case& c : cases) EXPECT_EQ(errorOf(resolve(c.words)), c.message) << c.words[1];
}

TEST(EventOptionsTest, TheCommandLineWinsOverTheDropFile) {
  test::TempDir temp;
  const std::string drop = (temp.path() / "door32.sys").string();
  // The expected calls show which lines count here: the third is the speed, the sixth and seventh
  // are name and alias, and the last is the node.
  test::writeFile(
      drop, "2\r\n5\r\n19200\r\nBBS\r\n1\r\nKari Lindqvist\r\nWolf\r\n20\r\n45\r\n1\r\n7\r\n");
  struct Case {
    std::vector<std::string> words;
    BegunCall call;
  };
  const LocalTime at{2026, 1, 2, 3, 4};
  // The second row overrides node, name and speed but not the alias, so Wolf still comes from the
  // file, and a speed of 0 counts as given. The logout rows expect 38400 although the file says
  // 19200, because a logout takes only the node from it.
  const std::vector<Case> cases = {
      {{"login", "/bbs", "--dropfile", drop}, {7, kNow, "Kari Lindqvist", "Wolf", 19200, false}},
      {{"login", "/bbs", "--dropfile=" + drop, "--node=2", "--name", "Ilse", "--speed", "0",
        "--hidden", "--at", "2026-01-02 03:04"},
       {2, at, "Ilse", "Wolf", 0, true}},
      {{"login", "--alias", "Frost", "/bbs", "--node", "4"},
       {4, kNow, "Frost", "Frost", 38400, false}},
      {{"login", "/bbs", "--node", "4", "--name", "Aino"}, {4, kNow, "Aino", "Aino", 38400, false}},
      {{"logout", "/bbs", "--dropfile", drop}, {7, kNow, "", "", 38400, false}},
      {{"logout", "/bbs", "--dropfile", drop, "--node", "1", "--at", "2026-01-02 03:04"},
       {1, at, "", "", 38400, false}},
  };
  for (const Case& c : cases) {
    auto result = resolve(c.words);
    // Has to be an ASSERT: std::get would throw if the result were an error.
    ASSERT_TRUE(std::holds_alternative<BegunCall>(result)) << errorOf(result);
    const BegunCall& call = std::get<BegunCall>(result);
    EXPECT_EQ(call.node, c.call.node) << c.words.size();
    EXPECT_EQ(call.login, c.call.login) << c.words.size();
    EXPECT_EQ(call.name, c.call.name) << c.words.size();
    EXPECT_EQ(call.alias, c.call.alias) << c.words.size();
    EXPECT_EQ(call.speed, c.call.speed) << c.words.size();
    EXPECT_EQ(call.hidden, c.call.hidden) << c.words.size();
  }
  // Nothing was written under this name. A logout must report that too, since it depends on the
  // file for its node.
  const std::string missing = (temp.path() / "DOOR.SYS").string();
  EXPECT_EQ(errorOf(resolve({"logout", "/bbs", "--dropfile", missing})),
            "cannot read the DOOR.SYS file '" + missing + "' (No such file or directory)");
}

}  // namespace
}  // namespace vantrel
