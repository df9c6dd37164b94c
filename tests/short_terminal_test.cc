// The sample board on a terminal of 80 x 24, as one BBS package gives every door: the screen
// shows what fits from the top left, the background screen's last row (the frame's bottom
// edge) never lands on row 24, nothing scrolls, and after the wipe nothing of it is left.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>

#include "host/screen/screen_model.h"
#include "tests/test_links.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ShortTerminal {
 public:
  bool ready() const { return terminal_.valid(); }
  int slave() const { return terminal_.slave.get(); }
  void closeSlave() { terminal_.slave.reset(); }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(terminal_.master.get(), keys.data(), keys.size()),
              static_cast<ssize_t>(keys.size()));
  }
  // Reads until `holds` is true of the screen; false after `limit`.
  bool waitFor(const std::function<bool(const ScreenModel&)>& holds, Clock::duration limit = 10s) {
    for (const Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      if (holds(screen)) return true;
      pollfd ready{terminal_.master.get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(terminal_.master.get(), buffer, sizeof buffer);
      if (n <= 0) return false;
      screen.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return holds(screen);
  }

  ScreenModel screen{Charset::utf8, 80, 24};

 private:
  PseudoTerminal terminal_{24, 80};
};

TEST(ShortTerminalTest, TheBackgroundsLastRowNeverLandsOnRow24AndTheWipeLeavesNothing) {
  ShortTerminal terminal;
  if (!terminal.ready()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir board;
  fs::copy(fs::path(VANTREL_SOURCE_DIR) / "sample", board.path(), fs::copy_options::recursive);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal.slave(), 0);
  posix_spawn_file_actions_adddup2(&actions, terminal.slave(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid =
      spawnVantrelWith({"--system-dir", board.path().string(), "--charset", "utf8"}, actions);
  ASSERT_GT(pid, 0);
  terminal.closeSlave();

  ASSERT_TRUE(terminal.waitFor(shows(22, "ENTER for more callers")));
  EXPECT_EQ(terminal.screen.textAt(1, 1, 13), "Vantrel V3.00");
  // Row 24 is the background's row 24, a side of the frame, not its bottom edge.
  EXPECT_EQ(terminal.screen.textAt(1, 24, 1), "\u2551");
  EXPECT_EQ(terminal.screen.textAt(80, 24, 1), "\u2551");
  EXPECT_EQ(terminal.screen.rowText(24).find("\u255A"), std::string::npos);

  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor(shows(6, "Priya Raman")));
  terminal.type("\r");
  ASSERT_TRUE(terminal.waitFor(shows(22, "Press ENTER to return to the board")));
  terminal.type("\r");
  // After the wipe only the still closing text and the block cursor stand.
  ASSERT_TRUE(terminal.waitFor([](const ScreenModel& s) {
    return s.textAt(79, 24, 1) == "\u2588" && shownRow(s, 6).empty();
  }));
  for (int row = 1; row <= 24; ++row) {
    const std::string text = shownRow(terminal.screen, row);
    if (row == 22) {
      EXPECT_EQ(text.find_first_not_of(' '), 21u) << text;
    } else if (row == 24) {
      EXPECT_EQ(text, std::string(78, ' ') + "\u2588");
    } else {
      EXPECT_EQ(text, "") << "row " << row;
    }
  }
  EXPECT_EQ(terminal.screen.scrolledLines(), 0);
  terminal.type("x");
  EXPECT_EQ(waitForExit(pid), 0);
}

}  // namespace
}  // namespace vantrel::test
