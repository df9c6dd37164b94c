// vantrel as a door: the caller reached over a real loopback TCP connection (the door on an
// inherited socket, on standard input and output, or connecting back to the BBS's port),
// speaking telnet or, with --no-telnet, carrying plain bytes as a BBS that deals with telnet
// itself passes them on; and over a pseudo-terminal. The test plays the caller's client and
// judges the screen through the screen model.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <termios.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "host/screen/screen_model.h"
#include "tests/caller_end.h"
#include "tests/reliability_fixture.h"
#include "tests/test_links.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;
using namespace std::string_view_literals;
using Clock = std::chrono::steady_clock;

constexpr int kPageRow = 24;     // the page prompt's row
constexpr int kClosingRow = 22;  // the closing prompt's row

// A board of three pages of callers with still prompts (any key ends them), whose newest
// caller's name holds the byte 0xFF. The last page ends with the closing prompt.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.writeIni(iniText({{"entries", "30"}}));
    std::vector<CallerRecord> records = numberedCallers(40);
    records.back().name =
        "Ann\xFF"
        "e Gray";
    board.writeLog(records);
    logBefore = readFile((board.dir() / "BINLOG.PB"));
  }

  // Spawns vantrel with `fds` given to it as descriptors (target, source), standard error
  // into a file; the rest of standard input and output /dev/null.
  pid_t spawn(std::vector<std::string> arguments, std::vector<std::pair<int, int>> fds) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (board.dir() / "stderr").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (auto [target, source] : fds) posix_spawn_file_actions_adddup2(&actions, source, target);
    arguments.insert(arguments.begin(), {"--system-dir", board.dir().string()});
    return spawnVantrelWith(arguments, actions);
  }

  // The exit status once the run ends, or nothing after `limit` (then it is killed).
  std::optional<int> exitWithin(pid_t pid, Clock::duration limit) {
    for (Clock::time_point end = Clock::now() + limit; Clock::now() < end;) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(5ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return std::nullopt;
  }

  // The ways a door is handed its telnet caller. Each starts vantrel with `arguments` and
  // returns the caller's end of the connection.
  struct Way {
    std::string what;
    std::function<std::pair<pid_t, FileDescriptor>(DoorTest&, std::vector<std::string>)> start;
  };
  static std::vector<Way> telnetWays() {
    return {
        {"--socket 3",
         [](DoorTest& t, std::vector<std::string> arguments) {
           auto [client, served] = loopbackConnection();
           arguments.insert(arguments.begin(), {"--socket", "3"});
           return std::pair{t.spawn(arguments, {{3, served.get()}}), std::move(client)};
         }},
        {"--socket 0",
         [](DoorTest& t, std::vector<std::string> arguments) {
           auto [client, served] = loopbackConnection();
           arguments.insert(arguments.begin(), {"--socket", "0"});
           pid_t pid = t.spawn(arguments, {{0, served.get()}, {1, served.get()}});
           return std::pair{pid, std::move(client)};
         }},
        {"--socket dropfile",
         [](DoorTest& t, std::vector<std::string> arguments) {
           auto [client, served] = loopbackConnection();
           // One package writes 0 (local) on line 1 while it passes a socket on line 2.
           writeFile(t.board.dir() / "door32.sys",
                     "0\r\n7\r\n38400\r\nBBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n1\r\n");
           arguments.insert(
               arguments.begin(),
               {"--dropfile", (t.board.dir() / "door32.sys").string(), "--socket", "dropfile"});
           return std::pair{t.spawn(arguments, {{7, served.get()}}), std::move(client)};
         }},
        {"--connect PORT",
         [](DoorTest& t, std::vector<std::string> arguments) {
           LoopbackListener bbs;
           arguments.insert(arguments.begin(), {"--connect", std::to_string(bbs.port)});
           pid_t pid = t.spawn(arguments, {});
           return std::pair{pid, bbs.accept()};
         }},
    };
  }

  // The same ways, for a BBS that deals with telnet itself and passes plain bytes on.
  static std::vector<Way> plainWays() {
    std::vector<Way> ways = telnetWays();
    for (Way& way : ways) {
      way.what += " --no-telnet";
      way.start = [start = way.start](DoorTest& t, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--no-telnet");
        return start(t, std::move(arguments));
      };
    }
    return ways;
  }

  TestSystem board;
  std::string logBefore;
};

// The caller's client announces itself the way telnet clients do, with the keys.
constexpr std::string_view kClientHello =
    "\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x18\xFF\xF0\xFF\xFB\x18"sv;

TEST_F(DoorTest, ATelnetCallerPagesThroughWithEveryFormOfEnter) {
  for (const Way& way : telnetWays()) {
    SCOPED_TRACE(way.what);
    auto [pid, client] = way.start(*this, {});
    ASSERT_GT(pid, 0);
    CallerEnd caller(std::move(client), true, Charset::cp437);
    caller.type(kClientHello);
    ASSERT_TRUE(caller.waitFor(shows(kPageRow, "More")));
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Ann\u00A0e Gray")));
    EXPECT_NE(caller.wire.find("Ann\xFF\xFF"
                               "e Gray"),
              std::string::npos)
        << "0xFF doubled";
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow + 1, "Caller 000038")));
    EXPECT_TRUE(caller.waitFor([](const ScreenModel& s) {
      return s.textAt(31, kFirstRow, 6) == "12 Apr";  // the name took one cell
    }));

    // CR LF, with a telnet command before it: one Enter, one page.
    caller.type("\xFF\xF1\r\n");
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Caller 000025")));
    EXPECT_TRUE(caller.staysFor(300ms, shows(kFirstRow, "Caller 000025")))
        << "the LF turned a page";
    // CR NUL: one Enter, to the last page and its still closing prompt, which stays until
    // a further key.
    caller.type(
        "\r"
        "\0"sv);
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Caller 000012")));
    ASSERT_TRUE(caller.waitFor(shows(kClosingRow, "Bye")));
    EXPECT_TRUE(caller.staysFor(300ms, shows(kClosingRow, "Bye"))) << "the NUL ended the prompt";
    caller.type("\0\0\xFF\xFB\x01\xFF\xFA\x18\x00xterm\xFF\xF0"sv);
    EXPECT_TRUE(caller.staysFor(300ms, shows(kClosingRow, "Bye")))
        << "negotiations and NULs are no keys";
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the run is still on";
    caller.type("\n");  // LF alone is Enter too
    EXPECT_EQ(exitWithin(pid, 10s), 0);
    caller.readAvailable();

    // The door asked the window's size first and answered no negotiation: every other 0xFF
    // it sent is half of a pair.
    ASSERT_TRUE(caller.wire.starts_with("\xFF\xFD\x1F")) << "IAC DO NAWS";
    for (std::size_t at = 3; (at = caller.wire.find('\xFF', at)) != std::string::npos; at += 2) {
      ASSERT_EQ(caller.wire[at + 1], '\xFF') << "a telnet command at byte " << at;
    }
    EXPECT_EQ(readFile((board.dir() / "stderr")), "");
  }
}

TEST_F(DoorTest, APlainSocketPassesEveryByteAsItIs) {
  for (const Way& way : plainWays()) {
    SCOPED_TRACE(way.what);
    auto [pid, client] = way.start(*this, {});
    ASSERT_GT(pid, 0);
    CallerEnd caller(std::move(client), false, Charset::cp437);
    ASSERT_TRUE(caller.waitFor(shows(kPageRow, "More")));
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Ann\u00A0e Gray")));
    EXPECT_TRUE(caller.waitFor([](const ScreenModel& s) {
      return s.textAt(31, kFirstRow, 6) == "12 Apr";  // the name took one cell
    }));
    EXPECT_NE(caller.wire.find("Ann\xFF"
                               "e Gray"),
              std::string::npos);
    EXPECT_EQ(caller.wire.find("\xFF\xFF"), std::string::npos) << "0xFF went out doubled";

    // CR NUL: one Enter, one page.
    caller.type(
        "\r"
        "\0"sv);
    ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Caller 000025")));
    EXPECT_TRUE(caller.staysFor(300ms, shows(kFirstRow, "Caller 000025")))
        << "the NUL turned a page";
    // What telnet would read as IAC WILL ECHO is three keys: the first turns to the last
    // page, the second ends its closing prompt and with it the run.
    caller.type("\xFF\xFB\x01");
    EXPECT_TRUE(caller.waitFor(shows(kFirstRow, "Caller 000012")));
    EXPECT_EQ(exitWithin(pid, 10s), 0);
    caller.readAvailable();
    EXPECT_TRUE(caller.wire.ends_with("\x1b[?25h")) << "the run ended, not hung up";
    EXPECT_EQ(readFile((board.dir() / "stderr")), "");
  }
}

TEST_F(DoorTest, ACallerWhoGoesAwayMidPromptEndsTheRunAtOnceAndNothingIsLost) {
  std::vector<Way> ways = telnetWays();
  for (Way& way : plainWays()) ways.push_back(std::move(way));
  for (const Way& way : ways) {
    for (bool reset : {false, true}) {
      SCOPED_TRACE(way.what + (reset ? ", reset" : ", closed"));
      auto [pid, client] = way.start(*this, {});
      ASSERT_GT(pid, 0);
      if (reset) {
        linger abort{1, 0};  // the close sends a reset, not the end of the stream
        ::setsockopt(client.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      }
      CallerEnd caller(std::move(client), true, Charset::cp437);
      ASSERT_TRUE(caller.waitFor(shows(kPageRow, "More")));
      caller.hangUp();
      // Within a second; the margin is for a loaded machine.
      EXPECT_EQ(exitWithin(pid, 5s), 0);
      EXPECT_EQ(readFile((board.dir() / "BINLOG.PB")), logBefore);
      EXPECT_EQ(readFile((board.dir() / "USERDOES.1")), "Using Vantrel V3.00 by Orlesk");
    }
  }
}

TEST_F(DoorTest, ADescriptorThatIsNotOpenOrAPortNobodyListensOn) {
  pid_t pid = spawn({"--socket", "9"}, {});
  EXPECT_EQ(exitWithin(pid, 10s), 2);
  EXPECT_EQ(readFile((board.dir() / "stderr")),
            "vantrel: --socket 9: descriptor 9 is not open (see vantrel --help)\n");
  int port = LoopbackListener().port;  // closed again: nobody listens there
  pid = spawn({"--connect", "127.0.0.1:" + std::to_string(port)}, {});
  EXPECT_EQ(exitWithin(pid, 10s), 1);
  EXPECT_EQ(
      readFile((board.dir() / "stderr")),
      "vantrel: cannot connect to 127.0.0.1:" + std::to_string(port) + ": Connection refused\n");
}

TEST_F(DoorTest, ADescriptorThatCannotCarryACallerIsRefusedWithOneLine) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  FileDescriptor pipeRead(ends[0]), pipeWrite(ends[1]);  // the writer stays open
  LoopbackListener listening;
  FileDescriptor udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  FileDescriptor unixStream(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  FileDescriptor directory(::open(board.dir().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::pair<int, int>> fds;
    int status;
    std::string says;
  } cases[] = {
      {{"--socket", "3"}, {{3, pipeRead.get()}}, 2, "--socket 3: descriptor 3 is a pipe"},
      {{"--socket", "3"}, {{3, listening.socket.get()}}, 2, "3 is a listening socket"},
      {{"--socket", "3"}, {{3, udp.get()}}, 2, "3 is a datagram socket"},
      {{"--socket", "3"}, {{3, unixStream.get()}}, 2, "3 is a socket that is not connected"},
      {{"--socket", "3"}, {{3, directory.get()}}, 2, "3 is a directory"},
      {{"--socket", "0"}, {{0, pipeRead.get()}, {1, pipeWrite.get()}}, 2, "descriptor 0 is a pipe"},
      {{}, {{0, directory.get()}}, 1, "cannot serve a caller on standard input: is a directory"},
      {{},
       {{1, pipeRead.get()}},
       1,
       "cannot serve a caller on standard output: is not open for writing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    EXPECT_EQ(exitWithin(spawn(c.arguments, c.fds), 10s), c.status);
    const std::string message = readFile(board.dir() / "stderr");
    EXPECT_TRUE(message.starts_with("vantrel: ")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(board.dir() / "USERDOES.1")) << "the run started";
  }
}

TEST_F(DoorTest, ACallerBehindASlowLinkGetsTheNextPageBehindNoQueueOfPulseSteps) {
  // A telnet-to-serial bridge in front of a 2400 bit/s modem: its program reads 24 bytes
  // every 0.1 s from a receive buffer that takes everything, so TCP itself sees no queue.
  board.writeIni(iniText({{"entries", "30"}, {"delay", "50"}}));  // pulsing prompts
  writeFile(board.dir() / "door32.sys",
            "2\r\n-1\r\n2400\r\nBBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n1\r\n1\r\n");
  auto [client, served] = loopbackConnection();
  pid_t pid =
      spawn({"--dropfile", (board.dir() / "door32.sys").string(), "--socket", "3", "--no-telnet"},
            {{3, served.get()}});
  served.reset();
  std::string wire;
  auto readUpTo = [&](std::size_t most) {
    char bytes[4096];
    const ssize_t n = ::recv(client.get(), bytes, std::min(most, sizeof bytes), MSG_DONTWAIT);
    if (n > 0) wire.append(bytes, static_cast<std::size_t>(n));
  };
  // Page 1 is read at once.
  for (Clock::time_point end = Clock::now() + 10s;
       wire.find("More") == std::string::npos && Clock::now() < end;) {
    readUpTo(4096);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_NE(wire.find("More"), std::string::npos);
  // Then 24 bytes every 0.1 s, on a schedule that a late wake-up catches up with.
  Clock::time_point tick = Clock::now();
  auto readSlowlyUntil = [&](Clock::time_point end, const std::function<bool()>& done) {
    while (Clock::now() < end && !done()) {
      tick += 100ms;
      std::this_thread::sleep_until(tick);
      readUpTo(24);
    }
  };
  readSlowlyUntil(Clock::now() + 10s, [] { return false; });
  const std::size_t atEnter = wire.size();
  ASSERT_EQ(::send(client.get(), "\r", 1, MSG_NOSIGNAL), 1);
  readSlowlyUntil(Clock::now() + 30s,
                  [&] { return wire.find("Caller 000025", atEnter) != std::string::npos; });
  const std::size_t page2 = wire.find("Caller 000025", atEnter);
  ASSERT_NE(page2, std::string::npos) << "page 2 never came";
  // What came between the Enter and page 2 waited on the link: at 240 bytes a second, no
  // more than three seconds of it (a step or two of the pulse, the start of the new page).
  EXPECT_LE(page2 - atEnter, 720u);
  client.reset();
  EXPECT_EQ(exitWithin(pid, 10s), 0);
}

TEST_F(DoorTest, OnAPseudoTerminalCrLfIsOneEnter) {
  PseudoTerminal terminal;
  if (!terminal.master.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  pid_t pid = spawn({"--charset", "utf8"}, {{0, terminal.slave.get()}, {1, terminal.slave.get()}});
  terminal.slave.reset();
  CallerEnd caller(std::move(terminal.master), false, Charset::utf8);
  ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Ann\u00A0e Gray")));
  caller.type("\r\n");
  ASSERT_TRUE(caller.waitFor(shows(kFirstRow, "Caller 000025")));
  EXPECT_TRUE(caller.staysFor(300ms, shows(kFirstRow, "Caller 000025")));
  caller.type("\r\n");
  ASSERT_TRUE(caller.waitFor(shows(kClosingRow, "Bye")));
  EXPECT_TRUE(caller.staysFor(300ms, shows(kClosingRow, "Bye")));
  caller.type("x");
  EXPECT_EQ(exitWithin(pid, 10s), 0);
}

std::string door32Text(std::string handle, std::string emulation, std::string node) {
  return dropFileText({"2", handle, "38400", "BBS", "1", "A B", "ab", "10", "60", emulation, node});
}

std::string doorSysText(std::string node, std::string graphics) {
  std::vector<std::string> lines(20, "0");
  lines[0] = "COM0:";
  lines[3] = node;
  lines[9] = "A B";
  lines[18] = "60";
  lines[19] = graphics;
  return dropFileText(lines);
}

std::string dorinfoText(std::string emulation) {
  return dropFileText(
      {"BBS", "Sys", "Op", "COM0", "38400 BAUD,N,8,1", "0", "A", "B", "X", emulation, "10", "60"});
}

TEST_F(DoorTest, EachDropFileGivesTheNodeAndWhetherTheTerminalDoesAnsi) {
  const struct {
    std::string name;
    std::string text;
    int node;
    bool ansi;
  } cases[] = {
      {"door32.sys", door32Text("-1", "1", "3"), 3, true},
      {"DOOR32.SYS", door32Text("0", "0", "5"), 5, false},
      {"door.sys", doorSysText("2", "GR"), 2, true},
      {"DOOR.SYS", doorSysText("6", "NG"), 6, false},
      {"dorinfo4.def", dorinfoText("1"), 4, true},
      {"DORINFO.DEF", dorinfoText("0"), 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir drops;
    writeFile(drops.path() / c.name, c.text);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor doorSide(ends[1]);
    pid_t pid = spawn({"--dropfile", (drops.path() / c.name).string()},
                      {{0, doorSide.get()}, {1, doorSide.get()}});
    doorSide.reset();
    CallerEnd caller{FileDescriptor(ends[0]), false, Charset::cp437};
    ASSERT_TRUE(caller.waitFor(
        [&](const ScreenModel&) { return caller.wire.find("More") != std::string::npos; }));
    EXPECT_EQ(caller.wire.find('\x1b') != std::string::npos, c.ansi);
    EXPECT_NE(caller.wire.find("Ann\xFF"), std::string::npos) << "code page 437 for a door";
    caller.hangUp();
    EXPECT_EQ(exitWithin(pid, 10s), 0);
    EXPECT_TRUE(std::filesystem::exists(board.dir() / ("USERDOES." + std::to_string(c.node))));
  }
}

TEST_F(DoorTest, ADropFileThatIsMissingOrLiesIsAnOptionError) {
  const struct {
    std::string name;
    std::optional<std::string> text;  // nothing: no such file
    std::vector<std::string> more;    // further options
    std::string says;                 // in the message, after the file's name
  } cases[] = {
      {"DOOR32.SYS", dropFileText({"2", "5", "38400"}), {}, "line 10"},
      {"DOOR32.SYS", door32Text("5", "1", "node"), {}, "line 11"},
      {"DOOR.SYS", doorSysText("1", "XX"), {}, "line 20"},
      {"DORINFO2.DEF", dropFileText({"BBS"}), {}, "line 10"},
      {"notes.txt", "1\r\n", {}, ""},
      {"DOOR32.SYS", std::nullopt, {}, ""},
      {"DOOR.SYS", doorSysText("1", "GR"), {"--socket", "dropfile"}, "holds no socket handle"},
      {"DOOR32.SYS",
       door32Text("-1", "1", "1"),
       {"--socket", "dropfile"},
       "holds no socket handle"},
      {"DOOR32.SYS", door32Text("9", "1", "1"), {"--socket", "dropfile"}, "9 is not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.says);
    test::TempDir drops;
    if (c.text) writeFile(drops.path() / c.name, *c.text);
    std::vector<std::string> arguments = {"--dropfile", (drops.path() / c.name).string()};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(exitWithin(spawn(arguments, {}), 10s), 2);
    const std::string message = readFile(board.dir() / "stderr");
    EXPECT_TRUE(message.starts_with("vantrel: ")) << message;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_NE(message.find(c.name), std::string::npos) << message;
    EXPECT_NE(message.find(c.says), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(board.dir() / "USERDOES.1"));
  }
}

// How often `text` is in `all`.
int countOf(std::string_view all, std::string_view text) {
  int count = 0;
  for (std::size_t at = 0; (at = all.find(text, at)) != std::string_view::npos; at += text.size()) {
    ++count;
  }
  return count;
}

TEST_F(DoorTest, APlainTerminalGetsEachPageOnceAsPlainLines) {
  board.writeIni(iniText({{"entries", "30"}, {"delay", "50"}}));  // pulsing prompts
  writeFile(board.dir() / "door32.sys",
            "2\r\n-1\r\n38400\r\nBBS\r\n1\r\nA B\r\nab\r\n10\r\n60\r\n0\r\n1\r\n");
  const std::vector<std::vector<std::string>> ways = {
      {"--ascii"}, {"--dropfile", (board.dir() / "door32.sys").string()}};
  for (const auto& way : ways) {
    SCOPED_TRACE(way[0]);
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    FileDescriptor doorSide(ends[1]);
    std::vector<std::string> arguments = way;
    arguments.insert(arguments.end(), {"--charset", "utf8"});
    pid_t pid = spawn(arguments, {{0, doorSide.get()}, {1, doorSide.get()}});
    doorSide.reset();
    CallerEnd caller{FileDescriptor(ends[0]), false, Charset::utf8};
    auto sent = [&](std::string_view text) {
      return [&caller, text](const ScreenModel&) {
        return caller.wire.find(text) != std::string::npos;
      };
    };
    ASSERT_TRUE(caller.waitFor(sent("More")));
    std::this_thread::sleep_for(1s);  // the prompt pulses meanwhile
    caller.readAvailable();
    EXPECT_EQ(caller.wire.find('\x1b'), std::string::npos) << "no escape sequence";
    EXPECT_EQ(countOf(caller.wire, "Caller 000038"), 1) << "the page went out once";
    std::vector<std::string> lines;
    for (std::size_t at = 0; at != std::string::npos;) {
      std::size_t end = caller.wire.find("\r\n", at);
      lines.push_back(caller.wire.substr(at, end == std::string::npos ? end : end - at));
      at = end == std::string::npos ? end : end + 2;
    }
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(columnOf(lines.back(), "More"), 20) << "the prompt is at the bottom";
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return line.find("Ann\u00A0e Gray") != std::string::npos;
    });
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(columnOf(*first, "Ann"), kNameColumn);
    EXPECT_EQ(columnOf(*first, "12 Apr"), 31) << "the list in its columns";
    EXPECT_NE(first[1].find("Caller 000038"), std::string::npos) << "top to bottom";

    caller.type("\r");
    ASSERT_TRUE(caller.waitFor(sent("Caller 000025")));
    caller.type("\r");
    ASSERT_TRUE(caller.waitFor(sent("Bye")));
    caller.type("\r");  // the pulsing closing prompt, then the still one
    ASSERT_TRUE(
        caller.waitFor([&](const ScreenModel&) { return countOf(caller.wire, "Bye") == 2; }));
    caller.type("x");
    EXPECT_EQ(exitWithin(pid, 10s), 0);
    caller.readAvailable();
    EXPECT_EQ(caller.wire.find('\x1b'), std::string::npos);
    EXPECT_EQ(countOf(caller.wire, "Caller 000025"), 1);
    EXPECT_EQ(countOf(caller.wire, "Bye"), 2);
  }
}

// A caller's program that stops reading, or reads slowly, while a prompt pulses: the door on
// a socket pair whose other end the test holds, with a send buffer smaller than a page.
class StalledLinkTest : public DoorTest {
 protected:
  void SetUp() override {
    DoorTest::SetUp();
    board.writeIni(iniText({{"entries", "30"}, {"delay", "50"}}));
    std::tie(callerSide, doorSide) = slowSocketPair();
  }
  pid_t startDoor() {
    pid_t pid = spawn({"--socket", "3"}, {{3, doorSide.get()}});
    doorSide.reset();
    return pid;
  }
  FileDescriptor callerSide, doorSide;
};

TEST_F(StalledLinkTest, AReaderThatStopsEndsTheRunAsAHangUp) {
  pid_t pid = startDoor();
  const Clock::time_point start = Clock::now();
  // Within about a second of the last byte that went out; the margin is for a loaded
  // machine.
  EXPECT_EQ(exitWithin(pid, 10s), 0);
  EXPECT_GE(Clock::now() - start, 900ms);
  EXPECT_EQ(readFile(board.dir() / "BINLOG.PB"), logBefore);
}

TEST_F(StalledLinkTest, ASlowLinkIsNoHangUpButOneSignalEndsTheRunAtOnce) {
  for (int signal : {SIGHUP, SIGTERM}) {
    SetUp();
    pid_t pid = startDoor();
    // The caller's side reads, slowly.
    std::atomic<bool> reading = true;
    std::thread trickle([&] {
      char buffer[1024];
      while (reading) {
        if (::recv(callerSide.get(), buffer, sizeof buffer, MSG_DONTWAIT) == 0) break;
        std::this_thread::sleep_for(50ms);
      }
    });
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "a slow link is no hang-up";
    ::kill(pid, signal);
    const Clock::time_point sent = Clock::now();
    EXPECT_EQ(exitWithin(pid, 10s), 0) << signal;
    EXPECT_LT(Clock::now() - sent, 3s) << signal;
    reading = false;
    trickle.join();
  }
}

TEST_F(StalledLinkTest, AFrozenTerminalEndsTheRunAndIsLeftAsItWasFound) {
  PseudoTerminal terminal;
  if (!terminal.master.valid()) GTEST_SKIP() << "no pseudo-terminals here";
  termios before{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &before), 0);
  pid_t pid = spawn({"--charset", "cp437"}, {{0, terminal.slave.get()}, {1, terminal.slave.get()}});
  CallerEnd caller(FileDescriptor(::dup(terminal.master.get())), false, Charset::cp437);
  ASSERT_TRUE(caller.waitFor(shows(kPageRow, "More")));
  // The terminal stops taking output (as XOFF stops it): every write waits from now on.
  ASSERT_EQ(::tcflow(terminal.slave.get(), TCOOFF), 0);
  EXPECT_EQ(exitWithin(pid, 10s), 0) << "the run waits for a frozen terminal";
  ::tcflow(terminal.slave.get(), TCOON);
  termios after{};
  ASSERT_EQ(::tcgetattr(terminal.slave.get(), &after), 0);
  EXPECT_TRUE(sameMode(after, before));
}

}  // namespace
}  // namespace vantrel::test
