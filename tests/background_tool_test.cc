// vantrel-background, the sysop's tool that redraws a board's background screen from its
// VANTREL.INI: it finds the INI and the screen file as the door does, writes what the door
// then shows, replaces the file whole, and sends colours as the door's host does.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

const std::string kTool = VANTREL_SOURCE_DIR "/tools/vantrel-background";

test::ShellOutcome tool(const std::string& arguments) {
  return test::runShell("timeout 30 python3 " + kTool + " " + arguments + " 2>&1");
}

std::string quoted(const fs::path& path) {
  return test::shellQuote(path.string());
}

// The sample's INI with its name and screen file changed, under a lower-case name.
void writeIni(const fs::path& dir, const std::string& name, const std::string& ansiname) {
  std::string ini = test::readFile(VANTREL_SOURCE_DIR "/sample/VANTREL.INI");
  ini = std::regex_replace(ini, std::regex("bbsname *= *\"[^\"]*\""), "bbsname = \"" + name + "\"");
  ini = std::regex_replace(ini, std::regex("ansiname *= *VANTREL"), "ansiname = " + ansiname);
  test::writeFile(dir / "vantrel.ini", ini);
}

TEST(BackgroundToolTest, ItsColoursAreInTheOrderTheHostSendsThem) {
  std::smatch found;
  const std::string header = test::readFile(VANTREL_SOURCE_DIR "/host/screen/pc_colours.h");
  ASSERT_TRUE(
      std::regex_search(header, found, std::regex("kPcAnsiColourOrder = \\{([0-9, ]+)\\}")));
  const std::string order = found[1].str();
  const std::string script = test::readFile(kTool);
  ASSERT_TRUE(std::regex_search(script, found, std::regex("ANSI_ORDER = \\[([0-9, ]+)\\]")));
  EXPECT_EQ(found[1].str(), order);
}

// A sysop sets the board's name and runs the tool on the board's directory: the door then
// shows the name in the frame's top line, over the screen file the INI names.
TEST(BackgroundToolTest, TheDoorShowsTheNameTheToolDrewFromTheBoardsIni) {
  test::TempDir dir;
  writeIni(dir.path(), "Night Owl BBS", "owl");
  fs::copy_file(VANTREL_SOURCE_DIR "/sample/BINLOG.PB", dir.path() / "BINLOG.PB");
  auto drawn = tool(quoted(dir.path()));
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  ASSERT_TRUE(fs::is_regular_file(dir.path() / "owl.ANS"));

  auto run = test::runShell("timeout 30 " VANTREL_BINARY " --system-dir " + quoted(dir.path()) +
                            " --keys '\\r\\r\\r' --snapshot " + quoted(dir.path() / "pages") +
                            " -- 15 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string page = test::readFile(dir.path() / "pages/001.txt");
  const std::size_t secondLine = page.find('\n') + 1;
  EXPECT_NE(page.substr(secondLine, page.find('\n', secondLine) - secondLine).find("Night Owl BBS"),
            std::string::npos)
      << page;

  // --check knows the file for what the INI gives, and no longer once the INI changes.
  EXPECT_EQ(tool(quoted(dir.path()) + " --check").status, 0);
  writeIni(dir.path(), "Owl Roost", "owl");
  auto stale = tool(quoted(dir.path()) + " --check");
  EXPECT_EQ(stale.status, 1);
  EXPECT_NE(stale.out.find("vantrel-background: "), std::string::npos) << stale.out;
}

TEST(BackgroundToolTest, AnExistingScreenIsReplacedWholeAndKeepsItsPermissions) {
  test::TempDir dir;
  writeIni(dir.path(), "Night Owl BBS", "VANTREL");
  test::writeFile(dir.path() / "vantrel.ans", "old art");
  fs::permissions(dir.path() / "vantrel.ans",
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  struct stat before {};
  ASSERT_EQ(::stat((dir.path() / "vantrel.ans").c_str(), &before), 0);

  auto drawn = tool(quoted(dir.path()));
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  EXPECT_FALSE(fs::exists(dir.path() / "VANTREL.ANS") &&
               !fs::equivalent(dir.path() / "VANTREL.ANS", dir.path() / "vantrel.ans"))
      << "the screen file found in another case is the one replaced";
  const std::string art = test::readFile(dir.path() / "vantrel.ans");
  EXPECT_NE(art.find("Night Owl BBS"), std::string::npos);
  struct stat after {};
  ASSERT_EQ(::stat((dir.path() / "vantrel.ans").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_NE(after.st_ino, before.st_ino) << "written beside it and renamed over it";
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 2) << "nothing left beside it";
}

TEST(BackgroundToolTest, WhatItCannotDoIsOneLineAndAnExitStatus) {
  test::TempDir dir;
  struct Case {
    std::string arguments;
    int status;
    std::string says;
  };
  test::writeFile(dir.path() / "noname.ini", "bbsname = \"Night Owl BBS\"\n");
  const Case cases[] = {
      {"", 2, "give the system directory"},
      {quoted(dir.path() / "missing"), 1, "cannot read"},
      {"--ini " + quoted(dir.path() / "noname.ini"), 1, "has no ansiname"},
  };
  for (const Case& each : cases) {
    auto outcome = tool(each.arguments);
    EXPECT_EQ(outcome.status, each.status) << each.arguments << ": " << outcome.out;
    EXPECT_NE(outcome.out.find(each.says), std::string::npos)
        << each.arguments << ": " << outcome.out;
    EXPECT_EQ(outcome.out.find("Traceback"), std::string::npos) << outcome.out;
  }
}

}  // namespace
}  // namespace vantrel
