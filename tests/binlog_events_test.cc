// The log tool as a BBS's login and logout events run it: many nodes at once, events killed
// half way, and the door reading what they recorded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

// Starts binlog with `words`, its output and errors to /dev/null.
pid_t startBinlog(const std::vector<std::string>& words) {
  // The child opens /dev/null in place of descriptors 1 and 2, so the test's own output stays as
  // it is. Nothing waits here: the caller gets the pid at once and must pass it to
  // test::waitForExit, which lets a test run two programs at once or kill one half way.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  return test::spawnProgramWith(BINLOG_TOOL, words, actions);
}

// Runs binlog to its end, for steps that must be complete before the next one starts.
int binlog(const std::vector<std::string>& words) {
  return test::waitForExit(startBinlog(words));
}

// Goes through a shell for the sake of the captured text. Each word is quoted, so a name with a
// space in it stays one argument.
test::ShellOutcome binlogSays(const std::vector<std::string>& words) {
  std::string command = BINLOG_TOOL;
  for (const std::string& word : words) {
    command += ' ';
    command += test::shellQuote(word);
  }
  return test::runShell(command);
}

// Minutes since midnight as a time that --at takes: 125 gives "2026-12-23 02:05". The hour wraps
// at 24 and the date stays fixed, so 1440 would give 00:00 of the same day; callers keep below
// that.
std::string at(int minutes) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-12-23 %02d:%02d", minutes / 60 % 24, minutes % 60);
  return text;
}

// The log's records; every one must be whole.
std::vector<CallerRecord> records(const std::filesystem::path& dir) {
  std::string bytes = test::readFile(dir / "BINLOG.PB");
  EXPECT_EQ(bytes.size() % kCallerRecordSize, 0u) << "a torn record";
  std::vector<CallerRecord> all;
  // The bound drops an incomplete tail, so decoding never reads past the bytes even when the size
  // check above has already failed the test.
  for (std::size_t i = 0; i + kCallerRecordSize <= bytes.size(); i += kCallerRecordSize) {
    all.push_back(decodeCallerRecord(
        std::as_bytes(std::span<const char>(bytes.data() + i, kCallerRecordSize))));
  }
  return all;
}

// Counts by name alone, so the tests give each call a name of its own. Looking up a name that was
// never recorded gives 0, which turns a lost call into a plain mismatch.
std::map<std::string, int> timesRecorded(const std::filesystem::path& dir) {
  std::map<std::string, int> times;
  for (const CallerRecord& record : records(dir)) ++times[record.name];
  return times;
}

// Each node has its own thread, and a call's name, speed and times all follow from its node and
// call number. Node 3's call 2 logs in at minute 190, which is 03:10, at speed 3600, and logs out
// at 03:13. A record can therefore be checked against its own name, in whatever order the nodes
// wrote.
TEST(BinlogEventsTest, ManyNodesAtOnceRecordEveryCallExactlyOnce) {
  test::TestSystem system;
  const std::string dir = system.dir().string();
  constexpr int kNodes = 8, kCalls = 6;
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    // The node is captured by value because the loop changes its variable while the threads run.
    nodes.emplace_back([&, node] {
      const std::string n = std::to_string(node);
      for (int call = 0; call < kCalls; ++call) {
        const std::string name = "Node " + n + " call " + std::to_string(call);
        EXPECT_EQ(binlog({"login", dir, "--node", n, "--name", name, "--speed",
                          std::to_string(1200 * node), "--at", at(node * 60 + call * 5)}),
                  0);
        // Two logouts race for the call: one records it, the other finds it ended.
        pid_t first =
            startBinlog({"logout", dir, "--node", n, "--at", at(node * 60 + call * 5 + 3)});
        pid_t second =
            startBinlog({"logout", dir, "--node", n, "--at", at(node * 60 + call * 5 + 3)});
        // Both logouts must be over before the next login on this node; one still running could
        // end that call instead.
        EXPECT_EQ(test::waitForExit(first), 0);
        EXPECT_EQ(test::waitForExit(second), 0);
      }
    });
  }
  // The door reads the log on other nodes meanwhile.
  std::vector<std::thread> doors;
  for (int run = 0; run < 3; ++run) {
    doors.emplace_back([&, run] {
      // Nodes 20 to 22 keep the doors apart from nodes 1 to 8, whose calls are being counted.
      std::string command = std::string(VANTREL_BINARY) + " --system-dir " + test::shellQuote(dir) +
                            " --node " + std::to_string(20 + run) +
                            " --keys '\\r\\r\\r\\r\\r\\r' >/dev/null 2>&1 </dev/null";
      for (int i = 0; i < 5; ++i) EXPECT_EQ(std::system(command.c_str()), 0);
    });
  }
  for (auto& thread : nodes) thread.join();
  for (auto& thread : doors) thread.join();

  std::vector<CallerRecord> all = records(system.dir());
  // Eight nodes with six calls make 48 records. Together with each name counted once below, that
  // leaves room for neither a lost call nor a doubled one.
  ASSERT_EQ(all.size(), std::size_t{kNodes * kCalls});
  std::map<std::string, int> times = timesRecorded(system.dir());
  for (const CallerRecord& record : all) {
    EXPECT_EQ(times[record.name], 1) << record.name;
    const int node = record.node;
    // The call number is what follows the last space: "Node 3 call 2" gives 2.
    const int call = std::stoi(record.name.substr(record.name.rfind(' ') + 1));
    EXPECT_EQ(record.name, "Node " + std::to_string(node) + " call " + std::to_string(call));
    EXPECT_EQ(record.alias, record.name);
    EXPECT_EQ(record.baud, 1200 * node);
    // The hour equals the node because the latest logout is 28 minutes past it (5 * 5 + 3).
    EXPECT_EQ(record.loginHour, node);
    EXPECT_EQ(record.loginMinute, call * 5);
    EXPECT_EQ(record.logoutMinute, call * 5 + 3);
  }
  for (int node = 1; node <= kNodes; ++node) {
    EXPECT_FALSE(std::filesystem::exists(system.dir() / ("BINCALL." + std::to_string(node))));
  }
}

TEST(BinlogEventsTest, EventsKilledAtAnyMomentLoseNoBegunCallAndRecordNoneTwice) {
  test::TempDir temp;
  const std::string dir = temp.path().string();
  // The fixed seed repeats the same delays on every run, though where a kill lands in the program
  // still depends on the machine.
  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> micros(0, 4000);
  std::vector<std::string> begun;      // logins that finished: each recorded exactly once
  std::vector<std::string> attempted;  // logins killed: each recorded at most once
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Caller " + std::to_string(i);
    std::vector<std::string> login = {"login",  dir,  "--node", "1",
                                      "--name", name, "--at",   at(i * 2)};
    // Calls 0, 3, 6 and so on up to 39 have their login killed; the others log in fully and have
    // their logout killed.
    bool killLogin = i % 3 == 0;
    if (killLogin) {
      pid_t pid = startBinlog(login);
      std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
      ::kill(pid, SIGKILL);
      // Status 0 means the login finished before the signal reached it, so its call counts as
      // begun. The kill cannot hit a stranger, since the child's pid stays taken until this wait.
      if (test::waitForExit(pid) == 0)
        begun.push_back(name);
      else
        attempted.push_back(name);
      continue;  // and no logout: the next login ends the call if it began
    }
    ASSERT_EQ(binlog(login), 0);
    begun.push_back(name);
    pid_t logout = startBinlog({"logout", dir, "--node", "1", "--at", at(i * 2 + 1)});
    std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
    ::kill(logout, SIGKILL);
    // The status is ignored, as the logout may have finished or died. Waiting still matters: the
    // next login must not run beside it.
    test::waitForExit(logout);
  }
  // Call 39 is a killed login, so a call may still be open here. This login ends it, and the
  // logout below ends the last call of all, leaving nothing unrecorded when the log is read.
  ASSERT_EQ(binlog({"login", dir, "--node", "1", "--name", "Last", "--at", at(100)}), 0);
  ASSERT_EQ(binlog({"logout", dir, "--node", "1", "--at", at(101)}), 0);
  begun.push_back("Last");

  std::map<std::string, int> times = timesRecorded(temp.path());
  for (const std::string& name : begun) EXPECT_EQ(times[name], 1) << name;
  // A killed login may or may not have begun its call, so both 0 and 1 are right.
  for (const std::string& name : attempted) EXPECT_LE(times[name], 1) << name;
  EXPECT_EQ(records(temp.path()).back().name, "Last");
  EXPECT_FALSE(std::filesystem::exists(temp.path() / "BINCALL.1"));
  // The new states the killed events left half written are gone with the events after them.
  for (const auto& entry : std::filesystem::directory_iterator(temp.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos) << entry.path();
  }
}

TEST(BinlogEventsTest, ExitStatusesFitABoardsEvents) {
  test::TempDir temp;
  const std::string dir = temp.path().string();
  test::writeFile(temp.path() / "DOOR32.SYS", "2\r\n5\r\n");
  // The text in `said` is compared as a prefix, so an empty one accepts any output and a message
  // may end in the system's own words.
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string said;
  };
  // The order matters: the first logout must find no call, and the login and logout after it make
  // the one record counted at the end. Status 0 covers a logout with nothing to end, 1 a log that
  // cannot be written, and 2 wrong words or a bad drop file.
  const std::vector<Case> cases = {
      {{"logout", dir, "--node", "2"}, 0, "binlog: node 2: no call begun; nothing recorded\n"},
      {{"login", dir, "--node", "2", "--name", "Kari"}, 0, ""},
      {{"logout", dir, "--node", "2"}, 0, ""},
      // sysfs takes no new files, not even from root.
      {{"login", "/sys/kernel", "--node", "2", "--name", "Kari"},
       1,
       "binlog: cannot record the login on node 2: cannot open '/sys/kernel/BINCALL.2.lock': "},
      {{"logout", dir + "/missing", "--node", "2"},
       1,
       "binlog: cannot record the logout on node 2"},
      {{"login", dir, "--node", "2"}, 2, "binlog: binlog login needs --name or --alias\n"},
      {{"login", dir, "--dropfile", dir + "/DOOR32.SYS"},
       2,
       "binlog: DOOR32.SYS file '" + dir + "/DOOR32.SYS': line 10 (the emulation) is missing\n"},
      {{"logout"}, 2, "binlog: binlog logout needs the system directory (see binlog --help)\n"},
  };
  for (const Case& c : cases) {
    test::ShellOutcome outcome = binlogSays(c.words);
    EXPECT_EQ(outcome.status, c.status) << c.words[0] << " " << outcome.out;
    EXPECT_TRUE(outcome.out.starts_with(c.said)) << outcome.out;
  }
  EXPECT_EQ(records(temp.path()).size(), 1u);
}

TEST(BinlogEventsTest, TheDoorShowsTheRecordedCallsNewestFirst) {
  test::TestSystem system;
  const std::string dir = system.dir().string();
  const std::string drop = (system.dir() / "DOOR.SYS").string();
  std::vector<std::string> lines(36, "Y");
  lines[1] = "14400";
  lines[3] = "2";
  lines[9] = "Aino Halonen";
  lines[19] = "GR";
  lines[35] = "Frostbyte";
  test::writeFile(drop, test::dropFileText(lines));
  // Two calls run across midnight and overlap. The hidden caller and the one at speed 0 end theirs
  // properly too, yet neither name may appear on the door's page.
  const std::vector<std::vector<std::string>> events = {
      {"login", dir, "--node", "1", "--name", "Kari Lindqvist", "--at", "2026-12-23 23:50"},
      {"login", dir, "--dropfile", drop, "--at", "2026-12-23 23:55"},
      {"logout", dir, "--node", "1", "--at", "2026-12-24 00:10"},
      {"login", dir, "--node", "3", "--name", "Hidden Harry", "--hidden", "--at",
       "2026-12-24 00:20"},
      {"logout", dir, "--node", "3", "--at", "2026-12-24 00:25"},
      {"login", dir, "--node", "3", "--name", "Sysop", "--speed", "0", "--at", "2026-12-24 00:30"},
      {"logout", dir, "--dropfile", drop, "--at", "2026-12-24 00:40"},
      {"logout", dir, "--node", "3", "--at", "2026-12-24 00:45"},
  };
  for (const auto& words : events) ASSERT_EQ(binlog(words), 0) << words[0] << " " << words[3];

  std::vector<std::string> trace = system.run("\\r\\r\\r");
  std::vector<std::string> shown;
  for (const std::string& line : test::linesStarting(trace, "printText \"")) {
    // Dropping 10 characters removes "printText " and leaves the quoted text.
    std::string printed = test::unquoteTrace(line.substr(10));
    for (const char* name : {"Kari Lindqvist", "Aino Halonen", "Hidden Harry", "Sysop"}) {
      // Only whole matches are kept, in the order drawn, so one comparison checks both the order
      // and the missing names.
      if (printed == name) shown.push_back(printed);
    }
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Aino Halonen", "Kari Lindqvist"}));
  // Aino's call: 23:55 to 00:40 is 5 minutes before midnight and 40 after, hence 45.
  const std::vector<std::string> columns = {"printText \"23:55\"", "printText \"00:40\"",
                                            "printText \"( 45')\"", "printText \"14400\""};
  for (const std::string& column : columns) {
    EXPECT_FALSE(test::linesStarting(trace, column).empty()) << column;
  }
}

}  // namespace
}  // namespace vantrel
