// The terminal host against pipes, a packet socket (each write one packet, so writes can be
// counted) and a pseudo-terminal.
#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "host/os/file_descriptor.h"
#include "host/screen/screen_model.h"
#include "tests/test_links.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// True when `operation` ends the run as a hang-up.
bool hangsUp(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunEnded& ended) {
    return ended.why == RunEnded::Why::callerHungUp;
  }
  return false;
}

// Polls until a key comes, for at most a few seconds.
std::uint8_t pollUntilKey(HostServices& host) {
  for (Clock::time_point end = Clock::now() + 5s; Clock::now() < end;) {
    if (std::uint8_t key = host.pollKey()) return key;
  }
  return 0;
}

class TerminalHostTest : public ::testing::Test {
 protected:
  TerminalHostTest() {
    int keys[2];
    int out[2];
    EXPECT_EQ(::pipe2(keys, O_CLOEXEC), 0);
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, out), 0);
    keyRead = FileDescriptor(keys[0]);
    keyWrite = FileDescriptor(keys[1]);
    screenEnd = FileDescriptor(out[0]);
    hostEnd = FileDescriptor(out[1]);
    settings.inputFd = keyRead.get();
    settings.outputFd = hostEnd.get();
    settings.screenDirectory = temp.path();
  }

  TerminalHost& host() {
    if (!host_) host_ = std::make_unique<TerminalHost>(HostValues{"\\", 7, "", ""}, settings);
    return *host_;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(keyWrite.get(), keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The writes that reached the screen's end so far, one entry each.
  std::vector<std::string> writes() {
    std::vector<std::string> packets;
    char buffer[1 << 16];
    for (ssize_t n; (n = ::recv(screenEnd.get(), buffer, sizeof buffer, MSG_DONTWAIT)) > 0;) {
      packets.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    return packets;
  }

  test::TempDir temp;
  TerminalSettings settings;
  FileDescriptor keyRead, keyWrite, screenEnd, hostEnd;
  std::unique_ptr<TerminalHost> host_;
};

TEST_F(TerminalHostTest, EachByteIsAKeyAndEnterIs13) {
  EXPECT_EQ(host().pollKey(), 0);
  type("a\r\x1b[A");
  EXPECT_EQ(pollUntilKey(host()), 'a');
  EXPECT_EQ(host().pollKey(), 13);
  EXPECT_EQ(host().waitKey(), 0x1b);
  EXPECT_EQ(host().waitKey(), '[');
  EXPECT_EQ(host().pollKey(), 'A');
  EXPECT_EQ(host().pollKey(), 0);
}

TEST_F(TerminalHostTest, WhatIsDrawnGoesOutInOneWriteBeforeEachWait) {
  host().setColor(0x0E);
  for (std::int16_t row = 1; row <= 25; ++row) {
    for (std::int16_t column = 1; column <= 80; column += 8) {
      host().gotoXY(column, row);
      host().printText("callers!");
    }
  }
  EXPECT_TRUE(writes().empty());  // nothing before a wait
  host().pollKey();
  std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  ScreenModel screen;
  screen.feed(sent[0]);
  std::string fullRow;
  for (int i = 0; i < 10; ++i) fullRow += "callers!";
  EXPECT_EQ(test::shownRow(screen, 25), fullRow);
  EXPECT_EQ(screen.cell(1, 1).attribute(), 0x0E);

  host().pollKey();
  EXPECT_TRUE(writes().empty());  // nothing new, nothing sent

  // Each wait after something new is drawn: only what changed goes, in one write.
  const char* words[] = {"more", "less"};
  int drawn = 0;
  for (auto wait : std::vector<std::function<void()>>{[&] { host().delayMs(1); },
                                                      [&] {
                                                        type("k");
                                                        host().waitKey();
                                                      }}) {
    host().gotoXY(3, 3);
    host().printText(words[drawn++]);
    wait();
    sent = writes();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LT(sent[0].size(), 20u);
  }
}

TEST_F(TerminalHostTest, TheEndOfTheInputIsAHangUp) {
  type("x");
  keyWrite.reset();
  EXPECT_EQ(host().waitKey(), 'x');  // what was typed before still counts
  EXPECT_TRUE(hangsUp([&] { pollUntilKey(host()); }));
  EXPECT_TRUE(hangsUp([&] { host().waitKey(); }));
}

TEST_F(TerminalHostTest, CtrlCIsAHangUp) {
  type("\x03");
  EXPECT_TRUE(hangsUp([&] { host().waitKey(); }));
}

TEST_F(TerminalHostTest, AWriteThatFailsIsAHangUp) {
  host();
  screenEnd.reset();  // the caller's connection is gone; SIGPIPE must not kill us
  host().printText("anyone there?");
  EXPECT_TRUE(hangsUp([&] { host().pollKey(); }));
}

TEST_F(TerminalHostTest, SignalsEndAWaitAtOnce) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    host_.reset();
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    Clock::time_point start = Clock::now();
    std::thread sender([signal] {
      std::this_thread::sleep_for(100ms);
      ::kill(::getpid(), signal);
    });
    EXPECT_TRUE(hangsUp([&] { host().waitKey(); })) << signal;
    sender.join();
    EXPECT_LT(Clock::now() - start, 1s) << signal;
    EXPECT_TRUE(hangsUp([&] { host().delayMs(10); })) << "the hang-up stays";
    host_.reset();
    struct sigaction after {};
    ::sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler) << "the signal's disposition is put back";
  }
}

TEST_F(TerminalHostTest, NoKeyForTheIdleLimitIsAHangUp) {
  settings.idleLimit = 1s;
  for (auto wait : std::vector<std::function<void()>>{[&] { host().waitKey(); },
                                                      [&] { pollUntilKey(host()); }}) {
    host_.reset();
    Clock::time_point start = Clock::now();
    EXPECT_TRUE(hangsUp(wait));
    EXPECT_GE(Clock::now() - start, 1s);
    EXPECT_LT(Clock::now() - start, 3s);
  }
}

TEST_F(TerminalHostTest, TheCallersTimeUpIsAHangUpWhateverTheKeys) {
  settings.timeLimit = 1s;
  Clock::time_point start = Clock::now();
  EXPECT_TRUE(hangsUp([&] {
    for (const Clock::time_point giveUp = start + 10s; Clock::now() < giveUp;) {
      type("k");  // a caller who keeps typing is not idle, but out of time all the same
      host().waitKey();
      host().delayMs(20);
    }
  })) << "no hang-up 10 s after a time limit of 1 s";
  EXPECT_GE(Clock::now() - start, 1s);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(TerminalHostTest, AnnouncementsGoToTheHostLog) {
  auto log = temp.path() / "host.log";
  host().notifyHost(47, "no log, nothing written");
  EXPECT_FALSE(std::filesystem::exists(log));
  host_.reset();
  settings.hostLog = log;
  host().notifyHost(47, "\xFA VANTREL");
  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(text.str().ends_with(" node 7 [47] \u00B7 VANTREL\n")) << text.str();
}

// The pulse of a prompt: a change drawn between polls goes out when its poll's slice is due,
// not before, and a key that comes while the host waits for that moment ends the wait.
TEST_F(TerminalHostTest, AChangeShowsWhenItsPollIsDueAndAKeyEndsTheWait) {
  settings.perPoll = 1ms;
  host().printText("first");
  const Clock::time_point start =
      Clock::now();  // before the first poll, which the pace counts from
  host().pollKey();
  ASSERT_EQ(writes().size(), 1u);
  for (int i = 0; i < 300; ++i) host().pollKey();  // nothing new: no wait, nothing sent
  EXPECT_TRUE(writes().empty());
  host().printText(" second");
  host().pollKey();  // due 300 ms after the first
  EXPECT_GE(Clock::now() - start, 299ms);
  EXPECT_EQ(writes().size(), 1u);

  const Clock::time_point polled = Clock::now();
  for (int i = 0; i < 900; ++i) host().pollKey();
  host().printText(" third");  // due 0.9 s on
  Clock::time_point typed;
  std::thread caller([&] {
    std::this_thread::sleep_for(50ms);
    type("k");
    typed = Clock::now();
  });
  EXPECT_EQ(pollUntilKey(host()), 'k');
  caller.join();
  // A key that came well before the change was due ended the wait: the change has not gone
  // out. (A machine so loaded that the key came later tells nothing either way.)
  const std::size_t sentInTheWait = writes().size();
  if (typed < polled + 700ms) {
    EXPECT_EQ(sentInTheWait, 0u) << "the wait ran to its end";
  }
  host().pollKey();
  EXPECT_EQ(sentInTheWait + writes().size(), 1u)
      << "after the key, what was drawn goes out at once";
}

// A link that takes nothing for a while (a full socket): the plug-in draws on, polls never
// block, keys still come, and when the link takes bytes again only the newest screen goes.
// Between polls the caller's side reads at once, or after a pause that makes each poll take
// longer than the time it stands for (a loaded machine: the schedule never leads the clock).
class SlowLinkTest : public TerminalHostTest, public ::testing::WithParamInterface<int> {};

INSTANTIATE_TEST_SUITE_P(ReaderPauses, SlowLinkTest, ::testing::Values(0, 50));

TEST_P(SlowLinkTest, ASlowLinkGetsTheNewestScreenAndNoQueueOfSteps) {
  const auto pauseBetweenPolls = std::chrono::microseconds(GetParam());
  std::tie(screenEnd, hostEnd) = test::slowSocketPair();
  settings.outputFd = hostEnd.get();
  settings.perPoll = 10us;
  std::size_t drawn = 0;
  for (int step = 0; step < 200; ++step) {
    host().setColor(static_cast<std::uint8_t>(1 + step % 15));
    for (std::int16_t row = 1; row <= 25; ++row) {
      host().gotoXY(1, row);
      host().printText(std::string(80, static_cast<char>('A' + step % 26)));
    }
    drawn += 2000;
    for (int poll = 0; poll < 20; ++poll) host().pollKey();
  }
  type("q");
  EXPECT_EQ(pollUntilKey(host()), 'q') << "a key comes through a full link";

  ScreenModel screen;
  std::string sent;
  char buffer[1 << 16];
  for (Clock::time_point end = Clock::now() + 5s; Clock::now() < end;) {
    host().pollKey();
    if (pauseBetweenPolls.count() > 0) std::this_thread::sleep_for(pauseBetweenPolls);
    ssize_t n = ::recv(screenEnd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n > 0) sent.append(buffer, static_cast<std::size_t>(n));
    screen.feed(std::string_view(buffer, n > 0 ? static_cast<std::size_t>(n) : 0));
    if (test::shownRow(screen, 25) == std::string(80, 'A' + 199 % 26)) break;
  }
  EXPECT_EQ(test::shownRow(screen, 1), std::string(80, 'A' + 199 % 26)) << "the newest screen";
  EXPECT_LT(sent.size(), drawn / 4) << "steps the link could not carry were skipped";
}

TEST_F(TerminalHostTest, RedrawAllSendsTheModesAndTheWholeScreenAgain) {
  host().gotoXY(10, 10);
  host().printText("still here");
  host().pollKey();
  ASSERT_EQ(writes().size(), 1u);
  host().pollKey();
  EXPECT_TRUE(writes().empty());
  host().redrawAll();
  host().delayMs(0);
  std::vector<std::string> sent = writes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].starts_with("\x1b[?7l"));
  ScreenModel screen;
  screen.feed("garbage left by a shell\r\n\x1b[5;5Hmore of it");
  screen.feed(sent[0]);
  EXPECT_EQ(test::shownRow(screen, 10), "         still here");
  EXPECT_EQ(test::shownRow(screen, 1), "");
  EXPECT_EQ(test::shownRow(screen, 5), "");
}

TEST_F(TerminalHostTest, TheEndRestoresColoursWrapAndCursor) {
  host().printText("x");
  host_.reset();
  std::vector<std::string> sent = writes();
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent.front().starts_with("\x1b[?7l")) << "wrap off, and no alternate screen";
  EXPECT_TRUE(sent.back().ends_with("\x1b[0m\x1b[?7h\x1b[?25h"));
}

using test::sameMode;

std::string readAvailable(int fd) {
  std::string all;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
  return all;
}

TEST(TerminalHostPtyTest, RawModeWhileItRunsTheTerminalAsFoundAfter) {
  test::PseudoTerminal terminal(20, 60);
  ASSERT_TRUE(terminal.valid());
  const int master = terminal.master.get(), slave = terminal.slave.get();
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  {
    TerminalSettings settings;
    settings.inputFd = slave;
    settings.outputFd = slave;
    TerminalHost host(HostValues{}, settings);
    termios during{};
    ::tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON), 0u);
    ASSERT_EQ(::write(master, "\r", 1), 1);
    EXPECT_EQ(host.waitKey(), 13);

    // The terminal is 60 x 20: what lies beyond is not sent, until it grows.
    host.gotoXY(70, 5);
    host.printText("beyond");
    host.pollKey();
    std::string first = readAvailable(master);
    EXPECT_TRUE(first.starts_with("\x1b[?1049h")) << "the alternate screen";
    EXPECT_EQ(first.find("beyond"), std::string::npos);
    winsize full{25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &full);
    ::raise(SIGWINCH);
    host.pollKey();  // the new size is taken at the next wait
    host.gotoXY(70, 5);
    host.printText("beyond");
    host.pollKey();
    EXPECT_NE(readAvailable(master).find("beyond"), std::string::npos);
  }
  termios after{};
  ASSERT_EQ(::tcgetattr(slave, &after), 0);
  EXPECT_TRUE(sameMode(before, after));
  EXPECT_TRUE(readAvailable(master).ends_with("\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l"));
}

}  // namespace
}  // namespace vantrel
