// Nothing that keeps a board from working fails without a word: each such finding is one
// line on standard error and one in the host log, on the scripted host and on the terminal
// host alike, while the caller sees what the run shows without it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (line.find(part) != std::string::npos) found.push_back(line);
    start = end + 1;
  }
  return found;
}

class OperatorMessagesTest : public ::testing::Test {
 protected:
  OperatorMessagesTest() { board.writeLog({test::caller(1)}); }

  struct Outcome {
    test::ProcessResult run;
    std::string hostLog;
    std::string trace;
  };
  // Runs vantrel with `arguments` and a host log, on the scripted host (`scripted`) or the
  // terminal host with no input.
  Outcome run(std::vector<std::string> arguments, bool scripted) {
    const fs::path log = board.dir() / "host.log";
    const fs::path trace = board.dir() / "trace.txt";
    fs::remove(log);
    std::vector<std::string> options = {"--host-log", log.string(), "--trace", trace.string()};
    if (scripted) options.insert(options.end(), {"--keys", "\\r\\r\\r"});
    arguments.insert(arguments.begin(), options.begin(), options.end());
    test::ProcessResult result = test::runVantrel(arguments);
    return {result, test::readFile(log), test::readFile(trace)};
  }

  // That `outcome` said `message` once on standard error and once in the host log.
  static void expectSaid(const Outcome& outcome, const std::string& message) {
    EXPECT_EQ(linesWith(outcome.run.err, message), std::vector<std::string>{"vantrel: " + message})
        << outcome.run.err;
    std::vector<std::string> logged = linesWith(outcome.hostLog, message);
    ASSERT_EQ(logged.size(), 1u) << outcome.hostLog;
    EXPECT_TRUE(logged[0].ends_with(" node 1 vantrel: " + message)) << logged[0];
  }

  test::TestSystem board;
};

TEST_F(OperatorMessagesTest, EachFindingIsOneLineOnStandardErrorAndInTheHostLog) {
  const std::string dir = board.dir().string();
  const std::string ini = (board.dir() / "VANTREL.INI").string();
  const fs::path missing = board.dir() / "missing";
  const std::string errorScreen = "printText \"ERRORCODE: 001\"";
  struct Case {
    std::string what;
    std::function<void()> prepare;
    std::vector<std::string> arguments;
    std::string message;
    bool errorScreen;  // what the caller sees: error screen 001, else the list
  };
  const std::vector<Case> cases = {
      {"no system directory",
       [] {},
       {"--system-dir", missing.string(), "--config-dir", dir},
       "the system directory '" + missing.string() + "' does not exist",
       false},
      {"no log yet",
       [&] { fs::remove(board.dir() / "BINLOG.PB"); },
       {"--system-dir", dir},
       "no calls recorded yet: '" + dir + "/BINLOG.PB' does not exist (binlog logout makes it)",
       false},
      {"an option after the first argument",
       [] {},
       {"--system-dir", dir, "15", "--node", "2"},
       "'--node' after the plug-in's first argument '15' is passed to the plug-in, not taken "
       "as an option: host options go before the first argument",
       false},
      {"no INI",
       [&] { fs::remove(ini); },
       {"--system-dir", dir},
       "the INI file cannot be read: cannot read '" + ini +
           "': No such file or directory (every key in it is missing)",
       true},
      {"a key missing",
       [&] { board.writeIni(test::withKey(test::completeIni(), "farbe3", "")); },
       {"--system-dir", dir},
       "'" + ini + "' lacks the key 'farbe3': the caller sees error screen 001",
       true},
      {"an INI in UTF-8",
       [&] {
         board.writeIni(test::withKey(test::completeIni(), "entertext",
                                      "Bitte dr\xC3\xBC"
                                      "cken"));
       },
       {"--system-dir", dir},
       "'" + ini +
           "' is written in UTF-8, but its text is shown in code page 437 (\"\xC3\xBC\" as "
           "\"\xE2\x94\x9C\xE2\x95\x9D\"): convert it with iconv -f UTF-8 -t CP437",
       false},
  };
  for (const Case& c : cases) {
    for (bool scripted : {true, false}) {
      SCOPED_TRACE(c.what + (scripted ? " (scripted)" : " (terminal)"));
      board.writeIni(test::completeIni());
      board.writeLog({test::caller(1)});
      c.prepare();
      Outcome outcome = run(c.arguments, scripted);
      EXPECT_EQ(outcome.run.status, 0);
      expectSaid(outcome, c.message);
      EXPECT_EQ(outcome.trace.find(errorScreen) != std::string::npos, c.errorScreen)
          << outcome.trace.substr(0, 600);
      // The terminal host's log keeps the announcement as before.
      if (!scripted) {
        EXPECT_NE(outcome.hostLog.find(" node 1 [47] "), std::string::npos) << outcome.hostLog;
      }
    }
  }
}

TEST_F(OperatorMessagesTest, AUtf8CommentBesideCodePage437ValuesIsNoFault) {
  board.writeIni("; Farbe f\xC3\xBCr die Namen\n" + test::completeIni());
  Outcome outcome = run({"--system-dir", board.dir().string()}, true);
  EXPECT_EQ(outcome.run.status, 0);
  EXPECT_EQ(outcome.run.err, "");
}

TEST_F(OperatorMessagesTest, TheSampleInUseIsSaid) {
  Outcome outcome = run({}, true);
  EXPECT_EQ(outcome.run.status, 0);
  expectSaid(outcome, "no --system-dir given: showing the bundled sample in '" +
                          std::string(VANTREL_SOURCE_DIR) + "/sample'");
}

TEST_F(OperatorMessagesTest, AHostLogThatCannotBeWrittenIsSaidOnce) {
  const std::string dir = board.dir().string();
  const std::string lost = (board.dir() / "no-such-dir" / "host.log").string();
  for (const std::string& log : {lost, std::string("/dev/full")}) {
    // The scripted host writes no announcements: a log that only fails at a write has
    // nothing to fail at there.
    const std::vector<bool> hosts =
        log == lost ? std::vector<bool>{true, false} : std::vector<bool>{false};
    for (bool scripted : hosts) {
      SCOPED_TRACE(log + (scripted ? " (scripted)" : " (terminal)"));
      std::vector<std::string> arguments = {"--system-dir", dir, "--host-log", log};
      if (scripted) arguments.insert(arguments.end(), {"--keys", "\\r\\r\\r"});
      test::ProcessResult result = test::runVantrel(arguments);
      EXPECT_EQ(result.status, 0);
      std::vector<std::string> said = linesWith(result.err, "the host log is not written");
      ASSERT_EQ(said.size(), 1u) << result.err;
      EXPECT_TRUE(
          said[0].starts_with("vantrel: the host log is not written: cannot write '" + log + "': "))
          << said[0];
    }
  }
}

}  // namespace
}  // namespace vantrel
