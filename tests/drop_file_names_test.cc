// Drop files as boards write them: the name on the command line need not have the case of
// the file the board wrote (one writes DOOR32.SYS where a door line says door32.sys).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/caller_end.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A DOOR32.SYS for node `node` whose line 2 is the socket `handle`.
std::string door32(int node, int handle = 0) {
  return "2\r\n" + std::to_string(handle) + "\r\n38400\r\nBBS\r\n1\r\nAnn B\r\nab\r\n10\r\n60\r\n" +
         "1\r\n" + std::to_string(node) + "\r\n";
}

TEST(DropFileNamesTest, EachWayInFindsTheDropFileInAnotherCase) {
  test::TestSystem board;
  const fs::path upper = board.dir() / "DOOR32.SYS";
  const std::string lower = (board.dir() / "door32.sys").string();
  const std::string dir = board.dir().string();
  const std::string keys = "\\r\\r\\r\\r";

  test::writeFile(upper, door32(4));
  test::ProcessResult dropped =
      test::runVantrel({"--system-dir", dir, "--dropfile", lower, "--keys", keys});
  EXPECT_EQ(dropped.status, 0) << dropped.err;
  EXPECT_TRUE(fs::exists(board.dir() / "USERDOES.4")) << "--dropfile";

  test::writeFile(upper, door32(5));
  test::ProcessResult door =
      test::runVantrel({"--system-dir", dir, "--door32", lower, "--keys", keys});
  EXPECT_EQ(door.status, 0) << door.err;
  EXPECT_TRUE(fs::exists(board.dir() / "USERDOES.5")) << "--door32";

  // --socket dropfile: the caller on the socket that line 2 of the file names.
  test::writeFile(upper, door32(6, 7));
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
  FileDescriptor doorSide(ends[1]);
  posix_spawn_file_actions_t actions;
  test::quietActionsWith(actions, {{7, doorSide.get()}});
  test::Connection socket({"--system-dir", dir, "--dropfile", lower, "--socket", "dropfile"},
                          actions);
  ASSERT_TRUE(socket.started());
  doorSide.reset();
  test::CallerEnd caller{FileDescriptor(ends[0]), true, Charset::cp437};
  EXPECT_TRUE(caller.waitFor([&](const ScreenModel&) { return !caller.wire.empty(); }));
  caller.hangUp();
  std::optional<test::Connection::End> end = socket.waitForEnd(10s);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 0);
  EXPECT_TRUE(fs::exists(board.dir() / "USERDOES.6")) << "--socket dropfile";

  // And the recorder's login event, from the same line of a board's set-up.
  test::writeFile(upper, door32(3));
  test::ShellOutcome login =
      test::runShell(std::string(BINLOG_TOOL) + " login " + test::shellQuote(dir) + " --dropfile " +
                     test::shellQuote(lower));
  EXPECT_EQ(login.status, 0) << login.out;
  EXPECT_TRUE(fs::exists(board.dir() / "BINCALL.3")) << login.out;
}

}  // namespace
}  // namespace vantrel
