// Screen files are the operator's ANSI art; no screen file, however broken or hostile, may
// move, hide or garble what the plug-in draws after it, nor make the caller's terminal
// answer with bytes that would arrive as keys. The hosts play them, filtered (host/screen/
// screen_art.h), into their model of the screen, of which only differences go out.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/screen/caller_screen.h"
#include "host/screen/screen_art.h"
#include "host/screen/screen_model.h"
#include "tests/reliability_fixture.h"

namespace vantrel::test {
namespace {

// Sequences that switch a terminal's modes so that later positions or text land elsewhere.
const std::vector<std::pair<const char*, std::string>> kModeSwitches = {
    {"insert mode", "\x1b[4h"},
    {"a scroll region and positions from its top", "\x1b[10;15r\x1b[?6h"},
    {"left and right margins", "\x1b[?69h\x1b[20;40s"},
    {"automatic wrap", "\x1b[?7h"},
    {"the whole screen in reverse video", "\x1b[?5h"},
    {"all of them", "\x1b[4h\x1b[10;15r\x1b[?6h\x1b[?69h\x1b[20;40s\x1b[?7h\x1b[?5h"},
};

TEST(HostileScreenFileTest, ModesTheArtSwitchesCannotMoveWhatIsDrawnAfterIt) {
  for (const auto& [what, art] : kModeSwitches) {
    SCOPED_TRACE(what);
    CallerScreen screen(Charset::utf8);
    ScreenModel terminal;
    screen.drawScreenFile(art);
    screen.setColor(0x1F);
    screen.gotoXY(1, 1);
    screen.printText("title");
    screen.gotoXY(30, 6);
    screen.printText("27 Nov");
    screen.gotoXY(4, 6);
    screen.printText("Marta");
    screen.gotoXY(79, 25);
    screen.printText("XY");
    screen.gotoXY(79, 24);
    std::string sent;
    screen.update(sent);
    terminal.feed(sent);
    EXPECT_EQ(terminal.textAt(1, 1, 5), "title");
    EXPECT_EQ(terminal.cell(1, 1).attribute(), 0x1F) << "in the colour it was drawn in";
    EXPECT_EQ(terminal.textAt(4, 6, 5), "Marta");
    EXPECT_EQ(terminal.textAt(30, 6, 6), "27 Nov");
    EXPECT_EQ(terminal.textAt(79, 25, 2), "XY");
    EXPECT_EQ(terminal.scrolledLines(), 0);
    EXPECT_EQ(terminal.cursor(), (std::pair{79, 24}));
  }
}

// Whether `bytes` hold a whole CSI sequence that makes a terminal answer.
bool asksForAnAnswer(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = bytes.find_first_not_of("0123456789;<=>?", at + 2);
    if (end != std::string_view::npos &&
        std::string_view("cnt").find(bytes[end]) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

TEST(HostileScreenFileTest, NoQueryOrOverlongSequenceReachesTheTerminal) {
  const std::vector<std::string> dropped = {
      "\x1b[6n",
      "\x1b[5n",
      "\x1b[c",
      "\x1b[>c",
      "\x1b[=c",
      "\x1b[21t",
      "\x1b[8;50;200t",
      "\x1b[" + std::string(16, ';') + "m",
      "\x1b[" + std::string(70, '1') + "m",
  };
  const std::vector<std::string> kept = {
      "\x1b[1;33;44m", "\x1b[10;5H", "\x1b[s",  "\x1b[u",
      "\x1b[2J",       "\x1b[K",     "\x1b[3A", "\x1b[" + std::string(15, ';') + "m"};
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    for (const std::string& sequence : dropped) {
      EXPECT_EQ(screenFileForTerminal("a" + sequence + "b", charset), "ab") << sequence.substr(1);
    }
    // What is dropped leaves nothing that could join what follows into a new sequence.
    for (const std::string& art : {std::string("\x1b[\x1b[c12t"), std::string("\x1b\x1b[6n[6n"),
                                   std::string("\x1b[1\x1b[5n;2t")}) {
      EXPECT_FALSE(asksForAnAnswer(screenFileForTerminal(art, charset))) << art.substr(1);
    }
    // A repeat of the character before goes out only right after one.
    for (const auto& [art, sent] : {std::pair{"\x1b[5b", ""}, std::pair{"\r\n\x1b[5b", "\r\n"},
                                    std::pair{"x\x1b[5b", "x\x1b[5b"}}) {
      EXPECT_EQ(screenFileForTerminal(art, charset), sent) << art;
    }
    for (const std::string& sequence : kept) {
      EXPECT_EQ(screenFileForTerminal("a" + sequence + "b", charset), "a" + sequence + "b")
          << sequence.substr(1);
    }
  }
}

// 64 KiB of bytes of every value, the same ones every time.
std::string binaryBytes() {
  std::string bytes;
  std::uint32_t x = 12345;
  for (int i = 0; i < 65536; ++i) {
    x = x * 1103515245 + 12345;
    bytes += static_cast<char>(x >> 16);
  }
  return bytes;
}

// 10 MB of art that runs far below the screen.
std::string largeArt() {
  const std::string line =
      "\x1b[1;33;44m\xDB\xDB\xB2\xB1\xB0 Rusty Carrier \xB0\xB1\xB2\xDB\x1b[0m\r\n";
  std::string art;
  while (art.size() < 10'000'000) art += line;
  return art;
}

struct ScreenFileCase {
  const char* what;
  std::optional<std::string> bytes;  // BACK.ANS; nothing: there is none
};

// Every shape of background screen: the caller list drawn over it is whole, and the run
// ends as usual when the caller hangs up.
TEST(HostileScreenFileTest, TheListStandsOverEveryBackground) {
  const std::vector<ScreenFileCase> cases = {
      {"missing", std::nullopt},
      {"empty", ""},
      {"10 MB", largeArt()},
      {"binary", binaryBytes()},
      {"starting with the end-of-file mark", "\x1a\x1b[2J\x1b[4h hidden"},
      {"switching every mode and asking for answers",
       "\x1b[4h\x1b[10;15r\x1b[?6h\x1b[?69h\x1b[20;40s\x1b[?7h\x1b[6n\x1b[c\x1b[21t\x1b[" +
           std::string(40, ';') + "m"},
  };
  for (const ScreenFileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestSystem board;
    board.writeIni(iniText({{"entries", "3"}}));
    board.writeLog({numberedCaller(0), numberedCaller(1), numberedCaller(2)});
    if (c.bytes) writeFile(board.file("BACK.ANS"), *c.bytes);
    Pipe input;
    Pipe output;
    Connection vantrel({"--system-dir", board.dir().string()}, input.read.get(), output.write.get(),
                       output.write.get());
    ASSERT_TRUE(vantrel.started());
    output.write.reset();
    std::string shown;
    // The closing prompt, "Bye", with the block cursor after it: the list is complete. The
    // 10 MB background costs some 10 s of a core under the sanitizers, and many times that on
    // a loaded machine: the wait ends well within the test's own limit, 120 s.
    ASSERT_TRUE(Connection::readUntil(output.read.get(), shown, "Bye", std::chrono::seconds(100)));
    const std::size_t bye = shown.find("Bye");
    std::string rest = shown.substr(bye);
    ASSERT_TRUE(
        Connection::readUntil(output.read.get(), rest, "\xE2\x96\x88", std::chrono::seconds(10)));
    shown = shown.substr(0, bye) + rest;
    ScreenModel terminal;
    terminal.feed(shown);
    // Name, date, login and speed of callers 2, 1 and 0, newest first.
    const std::vector<std::vector<std::string>> rows = {
        {"Caller 000002", "03 Mar", "02:02", " 7200"},
        {"Caller 000001", "02 Feb", "01:01", " 4800"},
        {"Caller 000000", "01 Jan", "00:00", " 2400"},
    };
    for (int r = 0; r < 3; ++r) {
      const std::vector<std::string>& row = rows[static_cast<std::size_t>(r)];
      const int line = kFirstRow + r;
      EXPECT_EQ(terminal.textAt(kNameColumn, line, 13), row[0]);
      EXPECT_EQ(terminal.textAt(31, line, 6), row[1]);
      EXPECT_EQ(terminal.textAt(39, line, 5), row[2]);
      EXPECT_EQ(terminal.textAt(70, line, 5), row[3]);
    }
    EXPECT_EQ(terminal.textAt(1, 1, 13), "Vantrel V3.00");
    EXPECT_EQ(terminal.textAt(20, 22, 3), "Bye");
    input.write.reset();  // the caller hangs up
    std::optional<Connection::End> end =
        vantrel.waitForEnd(std::chrono::seconds(10), output.read.get());
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->status, 0);
  }
}

// The snapshot recorder's screen model (libvterm) reads the same bytes as the caller's
// terminal: 10 MB of background, or one that starts by repeating a character it never drew.
TEST(HostileScreenFileTest, SnapshotsTakeEveryBackground) {
  for (const std::string& art : {largeArt(), std::string("\x1b[5b\x1b[2;1H\x1b[bart")}) {
    SCOPED_TRACE(art.size());
    TestSystem board;
    board.writeIni(iniText({{"entries", "3"}}));
    board.writeLog({numberedCaller(0), numberedCaller(1), numberedCaller(2)});
    writeFile(board.file("BACK.ANS"), art);
    const fs::path snapshots = board.file("snapshots");
    Connection vantrel(
        {"--system-dir", board.dir().string(), "--keys", "\\r", "--snapshot", snapshots.string()},
        STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    ASSERT_TRUE(vantrel.started());
    // As long as the list test waits for its 10 MB background, within the same 120 s limit.
    std::optional<Connection::End> end = vantrel.waitForEnd(std::chrono::seconds(100));
    ASSERT_TRUE(end.has_value()) << "the run hangs";
    EXPECT_EQ(end->status, 0);
    EXPECT_TRUE(fs::exists(snapshots) && !fs::is_empty(snapshots));
  }
}

}  // namespace
}  // namespace vantrel::test
