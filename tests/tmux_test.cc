// vantrel in a real terminal: an 80 x 25 tmux pane on a tmux server of the test's own (its
// own socket), read with capture-pane and typed into with send-keys.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/screen/screen_model.h"
#include "host/screen/snapshot_writer.h"
#include "tests/test_links.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

bool processGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  // A zombie that nobody reaps (a container without init) has ended too.
  std::string stat = test::readFile("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    }
    running_ = true;
    std::filesystem::copy(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample", dir / "board");
  }
  void TearDown() override {
    if (running_) tmux("kill-server 2>/dev/null");
  }

  // Runs a tmux command on the test's own server, whose socket lies in the test's
  // directory; returns what it printed.
  std::string tmux(const std::string& arguments) {
    std::string command = "env -u TMUX TMUX_TMPDIR=" + test::shellQuote(dir.string()) +
                          " LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm tmux -u -L vantrel" +
                          " -f /dev/null " + arguments;
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
      ::pclose(pipe);
    }
    return out;
  }
  void startPane(const std::string& session, const std::string& command, int rows = 25) {
    tmux("new-session -d -s " + session + " -x 80 -y " + std::to_string(rows) + " " +
         test::shellQuote(command));
  }
  void sendKeys(const std::string& session, const std::string& keys) {
    tmux("send-keys -t " + session + " " + keys);
  }

  // The pane as a terminal shows it, colours included.
  void capture(const std::string& session, ScreenModel& screen) {
    std::string text = tmux("capture-pane -p -e -t " + session);
    int row = 1;
    for (std::size_t start = 0; start < text.size() && row <= screen.rows(); ++row) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      screen.feed("\x1b[" + std::to_string(row) + ";1H" + text.substr(start, end - start));
      start = end + 1;
    }
  }
  // Waits until `holds` is true of the pane; false after `limit`, with the pane as it was
  // then in the test's log.
  // Debian's telnet in the pane "telnet", `rows` rows high, connected to a port whose
  // socket the door is then handed on descriptor 3, as a board hands a door its caller;
  // the board's side has said WILL ECHO and WILL SGA. The door's process, or -1.
  pid_t startTelnetDoor(int rows = 25) {
    test::LoopbackListener listener;
    startPane(
        "telnet",
        "telnet 127.0.0.1 " + std::to_string(listener.port) + "; echo telnet-ended; sleep 600",
        rows);
    FileDescriptor caller = listener.accept(20s);
    if (!caller.valid()) {
      ADD_FAILURE() << "the client never connected";
      return -1;
    }
    constexpr std::string_view kSetUp = "\xFF\xFB\x01\xFF\xFB\x03";  // WILL ECHO, WILL SGA
    if (::write(caller.get(), kSetUp.data(), kSetUp.size()) !=
        static_cast<ssize_t>(kSetUp.size())) {
      ADD_FAILURE() << "the board's side could not set the session up";
      return -1;
    }
    posix_spawn_file_actions_t actions;
    test::quietActionsWith(actions, {{3, caller.get()}});
    return test::spawnVantrelWith(
        {"--system-dir", (dir / "board").string(), "--socket", "3", "--charset", "utf8"}, actions);
  }

  bool waitForPane(const std::string& session, const std::function<bool(const ScreenModel&)>& holds,
                   Clock::duration limit = 20s, int rows = 25) {
    std::vector<std::string> last;
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      ScreenModel screen(Charset::utf8, ScreenModel::kColumns, rows);
      capture(session, screen);
      if (holds(screen)) return true;
      last = test::shownRows(screen);
      std::this_thread::sleep_for(50ms);
    }
    std::string pane;
    for (const std::string& row : last) pane += "|" + row + "\n";
    ADD_FAILURE() << "the pane after waiting:\n" << pane;
    return false;
  }
  static std::function<bool(const ScreenModel&)> shows(int row, int column, std::string text) {
    return [=](const ScreenModel& s) {
      return test::columnOf(test::shownRow(s, row), text) == column;
    };
  }
  std::string vantrelCommand() {
    return std::string(VANTREL_BINARY) + " --system-dir " +
           test::shellQuote((dir / "board").string());
  }

  test::TempDir temp;
  const std::filesystem::path& dir = temp.path();

 private:
  bool running_ = false;
};

TEST_F(TmuxTest, ACallerPagesThroughTheSampleAndGetsTheShellBack) {
  startPane("caller", "PS1='ready$ ' sh");
  // Typed before the shell's first prompt, the command would be echoed ahead of it.
  ASSERT_TRUE(
      waitForPane("caller", [](const ScreenModel& s) { return test::shownRow(s, 1) == "ready$"; }));
  const std::string before = (dir / "stty.before").string();
  const std::string after = (dir / "stty.after").string();
  sendKeys("caller", test::shellQuote("stty -a > " + before + "; " + vantrelCommand() +
                                      "; echo exit=$?; stty -a > " + after) +
                         " Enter");

  ASSERT_TRUE(waitForPane("caller", shows(22, 20, "-=\u2261=- ENTER for more callers")))
      << "the first page prompt";
  ScreenModel page;
  capture("caller", page);
  EXPECT_EQ(test::columnOf(test::shownRow(page, 1), "Vantrel V3.00"), 1);
  EXPECT_EQ(page.cell(1, 1).attribute(), 0x1F);
  // The first caller's row: each field at its place, in its colour.
  struct Field {
    int column;
    std::string text;
    int attribute;
  };
  const std::vector<Field> fields = {
      {4, "Aino Halonen", 0x0E}, {31, "03 Dec", 0x0B}, {39, "15:58", 0x0A}, {45, "-", 0x08},
      {47, "16:22", 0x0A},       {54, "( 24')", 0x0D}, {63, "  2", 0x07},   {70, "38400", 0x0F}};
  for (const Field& f : fields) {
    EXPECT_EQ(page.textAt(f.column, 6, static_cast<int>(f.text.size())), f.text) << f.column;
    EXPECT_EQ(page.cell(f.column + static_cast<int>(f.text.size()) - 1, 6).attribute(), f.attribute)
        << f.column;
  }
  EXPECT_EQ(test::columnOf(test::shownRow(page, 4), "Caller"), 4);
  EXPECT_EQ(page.textAt(1, 25, 1), "\u255A");
  EXPECT_EQ(page.textAt(80, 25, 1), "\u255D");

  sendKeys("caller", "Enter");
  ASSERT_TRUE(waitForPane("caller", shows(6, 4, "Priya Raman"))) << "the second page";
  sendKeys("caller", "Enter");
  ASSERT_TRUE(waitForPane("caller", shows(22, 22, "Press ENTER to return to the board")))
      << "the closing prompt";
  EXPECT_TRUE(waitForPane("caller", shows(6, 4, "Marta Oyelaran")));
  sendKeys("caller", "Enter");
  // After the wipe, the closing text stands still with the block cursor.
  ASSERT_TRUE(waitForPane("caller", [](const ScreenModel& s) {
    return test::columnOf(test::shownRow(s, 22), "Press ENTER") == 22 &&
           s.textAt(79, 24, 1) == "\u2588" && test::shownRow(s, 6).empty();
  }));
  sendKeys("caller", "x");
  ASSERT_TRUE(waitForPane("caller", [](const ScreenModel& s) {
    for (int row = 1; row <= 25; ++row) {
      if (test::shownRow(s, row) == "exit=0") return test::shownRow(s, row + 1) == "ready$";
    }
    return false;
  })) << "the shell again, after exit status 0";
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(test::readFile(after), test::readFile(before)) << "the terminal's mode as before";
}

TEST_F(TmuxTest, ClosingThePaneMidRunLeavesNoProcess) {
  const auto outerPid = dir / "outer.pid";
  const auto vantrelPid = dir / "vantrel.pid";
  // A shell in the pane that runs vantrel as its child, as a caller's session would. The
  // sanitizers' leak check at the exit cannot stop a process that a terminal's late SIGCONT
  // reaches (the run ignores the hang-up's SIGHUP once it has ended), so it is left out here.
  startPane("closing",
            "echo $$ > " + test::shellQuote(outerPid.string()) + "; sh -c " +
                test::shellQuote("echo $$ > " + test::shellQuote(vantrelPid.string()) +
                                 "; exec env ASAN_OPTIONS=detect_leaks=0 " + vantrelCommand()) +
                "; sleep 600");
  ASSERT_TRUE(waitForPane("closing", shows(22, 20, "-=\u2261=- ENTER for more callers")));
  std::vector<pid_t> pids = {std::stoi(test::readFile(outerPid)),
                             std::stoi(test::readFile(vantrelPid))};
  tmux("kill-pane -t closing");
  for (pid_t pid : pids) {
    bool gone = false;
    for (Clock::time_point end = Clock::now() + 5s; !gone && Clock::now() < end;) {
      gone = processGone(pid);
      if (!gone) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(gone) << "process " << pid << " is still there";
  }
}

// What differs between the pane, captured with trailing blanks and colours, and snapshot
// `ans`: empty when they agree. The pulsing prompt's row is compared by its text alone.
std::string paneAgainstSnapshot(const std::string& capture, const std::filesystem::path& ans,
                                int promptRow) {
  ScreenModel pane;
  int row = 1;
  for (std::size_t start = 0; start < capture.size() && row <= 25; ++row) {
    std::size_t end = std::min(capture.find('\n', start), capture.size());
    pane.feed("\x1b[" + std::to_string(row) + ";1H" + capture.substr(start, end - start));
    start = end + 1;
  }
  ScreenModel snapshot(Charset::cp437);
  snapshot.feed(ansiArtBody(test::readFile(ans)));
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      ScreenCell seen = pane.cell(c, r);
      ScreenCell shot = snapshot.cell(c, r);
      if (seen.character != shot.character ||
          (r != promptRow && seen.attribute() != shot.attribute())) {
        return "at " + std::to_string(c) + "," + std::to_string(r) + ": pane '" +
               pane.textAt(c, r, 1) + "' attribute " + std::to_string(seen.attribute()) +
               ", snapshot '" + snapshot.textAt(c, r, 1) + "' attribute " +
               std::to_string(shot.attribute());
      }
    }
  }
  return "";
}

TEST_F(TmuxTest, SnapshotsShowWhatThePaneShows) {
  const std::filesystem::path snapshots = dir / "snapshots";
  startPane("snap", vantrelCommand() + " --snapshot " + test::shellQuote(snapshots.string()) +
                        "; sleep 600");
  for (int number = 1; number <= 2; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.ans", number);
    std::string difference = "no snapshot " + std::string(name);
    for (Clock::time_point end = Clock::now() + 15s; Clock::now() < end;) {
      if (std::filesystem::exists(snapshots / name)) {
        difference =
            paneAgainstSnapshot(tmux("capture-pane -p -e -N -t snap"), snapshots / name, 22);
        if (difference.empty()) break;
      }
      std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(difference, "") << "page " << number;
    sendKeys("snap", "Enter");
  }
}

// Debian's own telnet client in the pane, connected to a small loopback listener of the
// test's, which plays the BBS: it sets the session up (the server echoes, no go-ahead: the
// client sends each key as it is typed) and hands the connection to the door as --socket 3.
TEST_F(TmuxTest, DebiansTelnetClientPagesThroughTheDoorOnASocket) {
  if (std::system("command -v telnet >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "telnet is not installed (scripts/setup installs it)";
  }
  // Still prompts: a stray key after an Enter would end the next one at once.
  std::string ini = test::readFile(dir / "board" / "VANTREL.INI");
  ini.replace(ini.find("delay         = 50"), 18, "delay         = 0");
  test::writeFile(dir / "board" / "VANTREL.INI", ini);
  const pid_t door = startTelnetDoor();
  ASSERT_GT(door, 0);

  ASSERT_TRUE(waitForPane("telnet", [](const ScreenModel& s) {
    return test::shownRow(s, 22).find("ENTER for more callers") != std::string::npos;
  }));
  ASSERT_TRUE(waitForPane("telnet", shows(6, 4, "Aino Halonen")));
  EXPECT_TRUE(waitForPane("telnet", [](const ScreenModel& s) {
    return s.textAt(1, 25, 1) == "\u255A" && s.textAt(80, 25, 1) == "\u255D";
  })) << "the frame's corners, in UTF-8 as asked";
  // The client sends Enter as CR NUL; the prompts are still ones, which any key ends.
  sendKeys("telnet", "Enter");
  ASSERT_TRUE(waitForPane("telnet", shows(6, 4, "Priya Raman")));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(waitForPane("telnet", shows(6, 4, "Priya Raman"), 1s)) << "one Enter, one page";
  sendKeys("telnet", "Enter");
  ASSERT_TRUE(waitForPane("telnet", shows(22, 22, "Press ENTER to return to the board")));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(::waitpid(door, nullptr, WNOHANG), 0) << "the closing prompt took the Enter's NUL";
  sendKeys("telnet", "x");
  EXPECT_EQ(test::waitForExit(door), 0);
  EXPECT_TRUE(waitForPane("telnet", [](const ScreenModel& s) {
    for (int row = 1; row <= 25; ++row) {
      if (test::shownRow(s, row) == "telnet-ended") return true;
    }
    return false;
  })) << "the client saw the connection close";
}

// Debian's telnet in a window of 24 rows, a common default: the door asks the client the
// window's size, so the background's bottom row never lands on row 24; when the window
// grows to 25 rows the client says so and the door draws the screen again, row 25 too.
TEST_F(TmuxTest, DebiansTelnetClientInA24RowWindowGetsNoRow25) {
  if (std::system("command -v telnet >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "telnet is not installed (scripts/setup installs it)";
  }
  const pid_t door = startTelnetDoor(24);
  ASSERT_GT(door, 0);

  auto frameSideOn24 = [](const ScreenModel& s) {
    return s.textAt(1, 24, 1) == "\u2551" && s.textAt(80, 24, 1) == "\u2551" &&
           test::shownRow(s, 22).find("ENTER for more callers") != std::string::npos;
  };
  ASSERT_TRUE(waitForPane("telnet", frameSideOn24, 20s, 24));
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(waitForPane("telnet", frameSideOn24, 1s, 24)) << "row 25 came later";
  tmux("resize-window -t telnet -x 80 -y 25");
  EXPECT_TRUE(waitForPane("telnet", [&](const ScreenModel& s) {
    return s.textAt(1, 25, 1) == "\u255A" && s.textAt(80, 25, 1) == "\u255D" &&
           s.textAt(1, 24, 1) == "\u2551";
  })) << "the grown window got its row 25";
  ::kill(door, SIGTERM);
  EXPECT_EQ(test::waitForExit(door), 0);
}

}  // namespace
}  // namespace vantrel
