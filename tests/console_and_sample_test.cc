// A run at a console with no locale set draws UTF-8; an installed program with its sample
// removed says so instead of looking into the tree it was built from.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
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

// Runs the program on a pseudo-terminal under four environments and looks at the raw bytes it
// draws. The name's byte 0x81 must come out as the two UTF-8 bytes C3 BC under no locale, C or
// POSIX, and unchanged under a locale that names another charset.
TEST(ConsoleCharsetTest, NoLocaleMeansUtf8AnotherCharsetCodePage437) {
  test::TestSystem board;
  CallerRecord mueller = test::caller(1);
  mueller.name = "M\x81ller";  // code page 437's u with diaeresis
  board.writeLog({mueller});
  const struct {
    std::vector<std::string> environment;
    std::string shown;
  } cases[] = {
      {{}, "M\xC3\xBCller"},  // env -i: the C locale
      {{"LANG=C"}, "M\xC3\xBCller"},
      {{"LC_ALL=POSIX"}, "M\xC3\xBCller"},
      {{"LANG=xx_YY.ISO-8859-1"}, "M\x81ller"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.environment.empty() ? "no locale" : c.environment[0]);
    test::PseudoTerminal pty;
    ASSERT_TRUE(pty.valid());
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pty.slave.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, pty.slave.get(), 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // env -i starts from an empty environment; otherwise the locale of whoever runs the tests
    // would decide the result.
    std::vector<std::string> words = {"-i"};
    words.insert(words.end(), c.environment.begin(), c.environment.end());
    words.insert(words.end(), {VANTREL_BINARY, "--system-dir", board.dir().string()});
    pid_t pid = test::spawnProgramWith("/usr/bin/env", words, actions);
    ASSERT_GT(pid, 0);
    // The test keeps only the master, so the terminal's other end belongs to the spawned program.
    pty.slave.reset();
    test::CallerEnd caller{std::move(pty.master), false, Charset::utf8};
    // Waits for "ller", which is the same in either charset, so a wrong charset fails at the check
    // below instead of running out the time limit.
    EXPECT_TRUE(caller.waitFor(
        [&](const ScreenModel&) { return caller.wire.find("ller") != std::string::npos; }));
    EXPECT_NE(caller.wire.find(c.shown), std::string::npos);
    // Closing the master hangs up the terminal, and the program must take that as a normal end.
    caller.hangUp();
    EXPECT_EQ(test::waitForExit(pid), 0);
  }
}

TEST(InstalledSampleTest, AnInstalledProgramWithoutItsSampleSaysSo) {
  test::TempDir prefix;
  test::ShellOutcome install =
      test::runShell(std::string(VANTREL_CMAKE) + " --install " VANTREL_BUILD_DIR " --prefix " +
                     test::shellQuote(prefix.path().string()));
  ASSERT_EQ(install.status, 0) << install.out;
  const fs::path sample = prefix.path() / "share/vantrel/sample";
  // Only the sample goes; the rest of the installation stays whole.
  fs::remove_all(sample);
  test::TempDir state;
  // No --system-dir is given, so the program needs its sample. The state directory is a fresh
  // empty one, which shows at the end that nothing was written before the program gave up.
  test::ShellOutcome run = test::runShell(
      "XDG_STATE_HOME=" + test::shellQuote(state.path().string()) + " " +
      test::shellQuote((prefix.path() / "bin/vantrel").string()) + " --keys '\\r\\r\\r'");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "vantrel: the bundled sample is missing: '" + sample.string() +
                         "' is not there (give --system-dir DIR)\n");
  EXPECT_TRUE(fs::is_empty(state.path()));
}

}  // namespace
}  // namespace vantrel
