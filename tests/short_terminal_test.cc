// The sample board on a terminal of 80 x 24, as one BBS package gives every door: the screen
// shows what fits from the top left, the background screen's last row (the frame's bottom
// edge) never lands on row 24, nothing scrolls, and after the wipe nothing of it is left.
#include <gtest/gtest.h>

#include "host/screen/screen_model.h"
#include "tests/caller_end.h"
#include "tests/test_links.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel::test {
namespace {

TEST(ShortTerminalTest, TheBackgroundsLastRowNeverLandsOnRow24AndTheWipeLeavesNothing) {
  PseudoTerminal terminal{24, 80};
  if (!terminal.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  TempDir board;
  fs::copy(fs::path(VANTREL_SOURCE_DIR) / "sample", board.path(), fs::copy_options::recursive);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, terminal.slave.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, terminal.slave.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const pid_t pid =
      spawnVantrelWith({"--system-dir", board.path().string(), "--charset", "utf8"}, actions);
  ASSERT_GT(pid, 0);
  terminal.slave.reset();
  CallerEnd caller(std::move(terminal.master), false, Charset::utf8, 24);
  const ScreenModel& screen = caller.screen();

  ASSERT_TRUE(caller.waitFor(shows(22, "ENTER for more callers")));
  EXPECT_EQ(screen.textAt(1, 1, 13), "Vantrel V3.00");
  // Row 24 is the background's row 24, a side of the frame, not its bottom edge.
  EXPECT_EQ(screen.textAt(1, 24, 1), "\u2551");
  EXPECT_EQ(screen.textAt(80, 24, 1), "\u2551");
  EXPECT_EQ(screen.rowText(24).find("\u255A"), std::string::npos);

  caller.type("\r");
  ASSERT_TRUE(caller.waitFor(shows(6, "Priya Raman")));
  caller.type("\r");
  ASSERT_TRUE(caller.waitFor(shows(22, "Press ENTER to return to the board")));
  caller.type("\r");
  // After the wipe only the still closing text and the block cursor stand.
  ASSERT_TRUE(caller.waitFor([](const ScreenModel& s) {
    return s.textAt(79, 24, 1) == "\u2588" && shownRow(s, 6).empty();
  }));
  for (int row = 1; row <= 24; ++row) {
    const std::string text = shownRow(screen, row);
    if (row == 22) {
      EXPECT_EQ(text.find_first_not_of(' '), 21u) << text;
    } else if (row == 24) {
      EXPECT_EQ(text, std::string(78, ' ') + "\u2588");
    } else {
      EXPECT_EQ(text, "") << "row " << row;
    }
  }
  EXPECT_EQ(screen.scrolledLines(), 0);
  caller.type("x");
  EXPECT_EQ(waitForExit(pid), 0);
}

// A caller of 24 rows on a socket: a telnet client that answers the door's question of its
// window's size (and later grows it to 25 rows), and a board that deals with telnet itself
// and says the screen's length on DOOR.SYS line 21.
TEST(ShortTerminalTest, ASocketCallerOf24RowsGetsNoRow25) {
  using namespace std::string_view_literals;
  constexpr std::string_view kWindow24 = "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0"sv;
  constexpr std::string_view kWindow25 = "\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0"sv;
  for (bool telnet : {true, false}) {
    SCOPED_TRACE(telnet ? "telnet, the size asked" : "plain, DOOR.SYS line 21");
    TempDir board;
    fs::copy(fs::path(VANTREL_SOURCE_DIR) / "sample", board.path(), fs::copy_options::recursive);
    std::vector<std::string> lines(21, "0");
    lines[0] = "COM0:";
    lines[3] = "1";
    lines[18] = "60";
    lines[19] = "GR";
    lines[20] = "24";
    writeFile(board.path() / "DOOR.SYS", dropFileText(lines));
    auto [client, served] = loopbackConnection();
    posix_spawn_file_actions_t actions;
    test::quietActionsWith(actions, {{3, served.get()}});
    std::vector<std::string> arguments = {
        "--system-dir", board.path().string(), "--socket", "3", "--charset", "utf8"};
    if (!telnet) {
      arguments.insert(arguments.end(),
                       {"--no-telnet", "--dropfile", (board.path() / "DOOR.SYS").string()});
    }
    const pid_t pid = spawnVantrelWith(arguments, actions);
    ASSERT_GT(pid, 0);
    served.reset();
    CallerEnd caller(std::move(client), telnet, Charset::utf8, 24);
    if (telnet) {
      ASSERT_TRUE(caller.waitFor([&](const ScreenModel&) {
        return caller.wire.find("\xFF\xFD\x1F") != std::string::npos;
      })) << "the door asked no size";
      caller.type(kWindow24);
    }
    const ScreenModel& screen = caller.screen();
    ASSERT_TRUE(caller.waitFor(shows(22, "ENTER for more callers")));
    EXPECT_EQ(screen.textAt(1, 24, 1), "\u2551");
    EXPECT_EQ(screen.rowText(24).find("\u255A"), std::string::npos) << "row 25 on row 24";
    EXPECT_EQ(screen.scrolledLines(), 0);
    if (telnet) {
      // The window grows: the screen is drawn again, its row 25 (the frame's bottom edge,
      // which the 24 rows never had) included.
      const std::size_t grew = caller.wire.size();
      caller.type(kWindow25);
      EXPECT_TRUE(caller.waitFor([&](const ScreenModel&) {
        return caller.wire.find("\u255A", grew) != std::string::npos;
      })) << "no redraw for the new size";
    }
    caller.hangUp();
    EXPECT_EQ(waitForExit(pid), 0);
  }
}

}  // namespace
}  // namespace vantrel::test
