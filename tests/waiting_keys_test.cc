// Keys a board passes on before the door has shown anything (the Enter after a menu choice)
// are not the caller's answer to a page: on every kind of link, page 1 waits for a key
// typed after it showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/caller_end.h"
#include "tests/test_links.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace std::string_view_literals;

bool showsAnywhere(const ScreenModel& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.rowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// How a test hands the door its caller: the descriptors of the door's side, the caller's
// end that reads the screen, and where the caller types.
struct Link {
  std::string what;
  std::vector<std::string> options;
  std::vector<std::pair<int, int>> doorFds;  // {the door's descriptor, the test's}
  std::vector<FileDescriptor> keep;          // the door's sides, closed once it started
  FileDescriptor screen;                     // the caller's end that the door writes to
  int typed = -1;                            // where the caller types
  FileDescriptor typedOwn;                   // when that is not `screen`
  bool telnet = false;
};

Link pseudoTerminal() {
  test::PseudoTerminal pty;
  Link link;
  link.what = "a pseudo-terminal";
  link.options = {"--charset", "utf8"};
  link.doorFds = {{0, pty.slave.get()}, {1, pty.slave.get()}};
  link.keep.push_back(std::move(pty.slave));
  link.typed = pty.master.get();
  link.screen = std::move(pty.master);
  return link;
}

Link pipes() {
  int in[2], out[2];
  EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
  Link link;
  link.what = "pipes";
  link.options = {"--charset", "utf8"};
  link.doorFds = {{0, in[0]}, {1, out[1]}};
  link.keep.emplace_back(in[0]);
  link.keep.emplace_back(out[1]);
  link.screen = FileDescriptor(out[0]);
  link.typedOwn = FileDescriptor(in[1]);
  link.typed = link.typedOwn.get();
  return link;
}

Link socket(bool telnet) {
  auto [client, served] = test::loopbackConnection();
  Link link;
  link.what = telnet ? "a telnet socket" : "a plain socket";
  link.options = {"--socket", "3"};
  if (!telnet) link.options.push_back("--no-telnet");
  link.doorFds = {{3, served.get()}};
  link.keep.push_back(std::move(served));
  link.typed = client.get();
  link.screen = std::move(client);
  link.telnet = telnet;
  return link;
}

void typeInto(int fd, std::string_view bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST(WaitingKeysTest, KeysWaitingAtTheStartDoNotTurnTheFirstPage) {
  test::TestSystem board;
  // Three pages of twelve callers: page 1 shows callers 36 to 25, page 2 from 24 down.
  board.writeIni(test::withKey(test::completeIni(), "entries", "36"));
  std::vector<CallerRecord> calls;
  for (int number = 1; number <= 36; ++number) calls.push_back(test::caller(number));
  board.writeLog(calls);

  const std::vector<std::function<Link()>> links = {
      pseudoTerminal, pipes, [] { return socket(true); }, [] { return socket(false); }};
  for (const auto& make : links) {
    Link link = make();
    SCOPED_TRACE(link.what);
    ASSERT_TRUE(link.screen.valid());
    // What the board left waiting: an Enter in each of its forms and a key; on telnet also
    // a whole command and the start of one, which the caller's next byte finishes.
    typeInto(link.typed, link.telnet ? "\r\n\r\0x\xFF\xFB\x01\xFF\xFD"sv : "\r\n\rx\n"sv);
    posix_spawn_file_actions_t actions;
    test::quietActionsWith(actions, link.doorFds);
    std::vector<std::string> arguments = {"--system-dir", board.dir().string()};
    arguments.insert(arguments.end(), link.options.begin(), link.options.end());
    test::Connection door(arguments, actions);
    ASSERT_TRUE(door.started());
    link.keep.clear();
    test::CallerEnd caller{std::move(link.screen), link.telnet, Charset::utf8};

    ASSERT_TRUE(caller.waitFor([](const ScreenModel& s) { return showsAnywhere(s, "Caller 36"); }));
    // One key now turns one page: page 2, not page 3. On telnet its first byte is the
    // option of the command begun before the start.
    typeInto(link.typed, link.telnet ? "\x18\r" : "\r");
    EXPECT_TRUE(caller.waitFor([](const ScreenModel& s) {
      return showsAnywhere(s, "Caller 24") || showsAnywhere(s, "Caller 12");
    }));
    EXPECT_TRUE(showsAnywhere(caller.screen(), "Caller 24"));
    EXPECT_FALSE(showsAnywhere(caller.screen(), "Caller 12")) << "page 3: a key came early";
    caller.hangUp();
    link.typedOwn.reset();
    std::optional<test::Connection::End> end = door.waitForEnd(10s);
    ASSERT_TRUE(end);
  }
}

}  // namespace
}  // namespace vantrel
