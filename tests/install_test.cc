// Installing: what `cmake --install` puts under a prefix and cpack into the Debian package,
// that the installed door runs on the installed sample, and that the manual pages are clean
// and name every option and command.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

using Outcome = test::ShellOutcome;

Outcome shell(const std::string& command) {
  return test::runShell(command);
}

std::string quoted(const fs::path& path) {
  return test::shellQuote(path.string());
}

bool haveProgram(const std::string& name) {
  return shell("command -v " + name).status == 0;
}

// What a board gets, under the prefix.
const std::vector<std::string> kInstalled = {
    "bin/vantrel",
    "bin/binlog",
    "bin/vantrel-background",
    "share/man/man1/vantrel.1.gz",
    "share/man/man1/binlog.1.gz",
    "share/man/man1/vantrel-background.1.gz",
    "share/man/man5/vantrel.5.gz",
    "share/man/man5/binlog.5.gz",
    "share/vantrel/sample/BINLOG.PB",
    "share/vantrel/sample/VANTREL.INI",
    "share/vantrel/sample/VANTREL.ANS",
    "share/vantrel/sample/binlog.txt",
    "share/doc/vantrel/README.md",
    "share/doc/vantrel/docs/boards/synchronet.md",
    "share/doc/vantrel/docs/sample-first-page.png",
};

// A manual page's source as its reader sees the words: "\-\-node" is "--node".
std::string manText(const fs::path& page) {
  std::string source = test::readFile(page);
  std::string text;
  for (std::size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '\\' && i + 1 < source.size() &&
        (source[i + 1] == '-' || source[i + 1] == '%')) {
      if (source[i + 1] == '-') text += '-';
      ++i;
    } else {
      text += source[i];
    }
  }
  return text;
}

// The options ("--node") a program's help or usage names.
std::set<std::string> optionsIn(const std::string& help) {
  std::set<std::string> options;
  std::regex option("--[a-z][a-z0-9-]*");
  for (auto word = std::sregex_iterator(help.begin(), help.end(), option);
       word != std::sregex_iterator(); ++word) {
    options.insert(word->str());
  }
  return options;
}

// That `page`, the manual of `program`, has an entry for each of `options` and for no other.
void expectEntriesFor(const std::set<std::string>& options, const std::string& page,
                      const std::string& program) {
  for (const std::string& name : options) {
    // An option's entry starts its line, bold: ".B --ascii", ".BI --node" or "\fB--connect".
    EXPECT_TRUE(std::regex_search(page, std::regex("\n(\\.[BI]+R? |\\\\fB)" + name + "\\b")))
        << program << ".1 has no entry for " << name;
  }
  // Nor does the page name an option that the program lacks.
  std::regex entry("\n(?:\\.[BI]+R? |\\\\fB)(--[a-z][a-z0-9-]*)");
  for (auto word = std::sregex_iterator(page.begin(), page.end(), entry);
       word != std::sregex_iterator(); ++word) {
    EXPECT_TRUE(options.contains((*word)[1].str())) << program << " has no " << (*word)[1].str();
  }
}

TEST(InstallTest, TheInstalledDoorRunsOnTheInstalledSample) {
  test::TempDir prefix;
  Outcome install = shell(std::string(VANTREL_CMAKE) +
                          " --install " VANTREL_BUILD_DIR " --prefix " + quoted(prefix.path()));
  ASSERT_EQ(install.status, 0) << install.out;
  for (const std::string& file : kInstalled) {
    EXPECT_TRUE(fs::is_regular_file(prefix.path() / file)) << file;
  }
  for (const char* program : {"bin/vantrel", "bin/binlog", "bin/vantrel-background"}) {
    auto permissions = fs::status(prefix.path() / program).permissions();
    EXPECT_NE(permissions & fs::perms::others_exec, fs::perms::none) << program;
  }
  fs::path sample = prefix.path() / "share/vantrel/sample";
  for (const auto& entry : fs::directory_iterator(VANTREL_SOURCE_DIR "/sample")) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("USERDOES.")) continue;  // left by runs in the source tree
    EXPECT_EQ(test::readFile(sample / name), test::readFile(entry.path())) << name;
  }

  // The installed door pages through the installed board: 15 callers, two pages, the close.
  fs::path trace = prefix.path() / "trace";
  Outcome run = shell(quoted(prefix.path() / "bin/vantrel") + " --system-dir " + quoted(sample) +
                      " --keys '\\r\\r\\r' --trace " + quoted(trace) + " -- 15");
  ASSERT_EQ(run.status, 0) << run.out;
  std::string lines = test::readFile(trace);
  EXPECT_NE(lines.find("printText \"Kari Lindqvist\""), std::string::npos) << lines.substr(0, 400);
  EXPECT_TRUE(lines.ends_with("returnToHost\n")) << lines.substr(lines.size() - 200);
  EXPECT_TRUE(fs::exists(sample / "USERDOES.1"));

  // Without --system-dir the installed door shows the installed sample, not the source
  // tree's: found from where the program is, even when it is started through a link. Its
  // activity file goes to the user's state directory, never into the installation.
  fs::remove(sample / "USERDOES.1");
  fs::create_directory(prefix.path() / "elsewhere");
  fs::create_symlink(prefix.path() / "bin/vantrel", prefix.path() / "elsewhere/vantrel");
  test::TempDir state;
  run = shell("XDG_STATE_HOME=" + quoted(state.path()) + " " +
              quoted(prefix.path() / "elsewhere/vantrel") + " --keys '\\r\\r\\r' --trace " +
              quoted(trace) + " -- 15");
  ASSERT_EQ(run.status, 0) << run.out;
  lines = test::readFile(trace);
  EXPECT_NE(lines.find("printText \"Kari Lindqvist\""), std::string::npos) << lines.substr(0, 400);
  EXPECT_NE(lines.find(test::quoteTrace(fs::canonical(sample).string() + "\\VANTREL")),
            std::string::npos)
      << lines.substr(0, 400);
  EXPECT_FALSE(fs::exists(sample / "USERDOES.1"));
  EXPECT_TRUE(fs::exists(state.path() / "vantrel/sample/USERDOES.1"));

  Outcome listed =
      shell(quoted(prefix.path() / "bin/binlog") + " list " + quoted(sample / "BINLOG.PB"));
  ASSERT_EQ(listed.status, 0) << listed.out;
  EXPECT_NE(listed.out.find("29 11 23:50 00:10 2 33600 0x0 \"Kari Lindqvist\" \"Wolf\"\n"),
            std::string::npos)
      << listed.out;

  // The installed background tool runs, on the installed sample, where the source is not.
  Outcome background = shell(quoted(prefix.path() / "bin/vantrel-background") + " " +
                             quoted(sample) + " --check 2>&1");
  EXPECT_EQ(background.status, 0) << background.out;

  if (haveProgram("mandoc")) {
    for (const auto& entry : fs::recursive_directory_iterator(prefix.path() / "share/man")) {
      if (!entry.is_regular_file()) continue;
      Outcome lint = shell("mandoc -T lint -W warning " + quoted(entry.path()));
      EXPECT_EQ(lint.status, 0) << entry.path() << ": " << lint.out;
    }
  }
}

// The Debian package, made once by cpack for the tests below.
class DebianPackageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!haveProgram("dpkg-deb")) return;
    out_ = new test::TempDir;
    Outcome pack =
        shell("timeout 300 " + std::string(VANTREL_CPACK) +
              " --config " VANTREL_BUILD_DIR "/CPackConfig.cmake -B " + quoted(out_->path()));
    packLog_ = pack.out;
    for (const auto& entry : fs::directory_iterator(out_->path())) {
      if (entry.path().extension() == ".deb") packages_.push_back(entry.path());
    }
  }
  static void TearDownTestSuite() {
    delete out_;
    out_ = nullptr;
    packages_.clear();
  }
  void SetUp() override {
    if (!haveProgram("dpkg-deb")) GTEST_SKIP() << "dpkg-deb is not on this machine";
    ASSERT_EQ(packages_.size(), 1u) << packLog_;
  }
  static const fs::path& package() { return packages_[0]; }

 private:
  static inline test::TempDir* out_ = nullptr;
  static inline std::vector<fs::path> packages_;
  static inline std::string packLog_;
};

TEST_F(DebianPackageTest, HoldsTheSame) {
  Outcome contents = shell("dpkg-deb -c " + quoted(package()));
  ASSERT_EQ(contents.status, 0) << contents.out;
  for (const std::string& file : kInstalled) {
    EXPECT_NE(contents.out.find(" ./usr/" + file + "\n"), std::string::npos) << file;
  }
  for (const char* file : {"share/doc/vantrel/copyright", "share/doc/vantrel/changelog.gz"}) {
    EXPECT_NE(contents.out.find(std::string(" ./usr/") + file + "\n"), std::string::npos) << file;
  }
  EXPECT_EQ(contents.out.find("USERDOES"), std::string::npos) << contents.out;

  Outcome fields = shell("dpkg-deb -f " + quoted(package()) + " Package Version Depends");
  ASSERT_EQ(fields.status, 0) << fields.out;
  EXPECT_NE(fields.out.find("Package: vantrel\n"), std::string::npos) << fields.out;
  EXPECT_NE(fields.out.find("Version: 3.00\n"), std::string::npos) << fields.out;
  EXPECT_TRUE(std::regex_search(fields.out, std::regex("Depends: .*\\blibc6\\b"))) << fields.out;
}

// What a distribution asks of a package: lintian finds no error and no warning, and none of
// the notes that it shows only when asked (hardening, stripping) either.
TEST_F(DebianPackageTest, PassesLintian) {
  if (!haveProgram("lintian")) GTEST_SKIP() << "lintian is not on this machine (scripts/setup)";
  Outcome lint = shell("timeout 300 lintian --info --pedantic --tag-display-limit 0 " +
                       quoted(package()) + " 2>&1 | grep -v 'running with root privileges'");
  EXPECT_EQ(lint.out, "") << lint.out;
}

// A sysop's install, run and removal, in a scratch root of its own: the installed door shows
// the installed sample without --system-dir, and removing the package leaves nothing behind.
TEST_F(DebianPackageTest, InstallsRunsAndIsRemovedWithoutATrace) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg installs into a root of its own only as root";
  if (!haveProgram("dpkg")) GTEST_SKIP() << "dpkg is not on this machine";
  test::TempDir scratch;
  const fs::path root = scratch.path() / "root";
  fs::create_directories(root / "var/lib/dpkg/updates");
  fs::create_directories(root / "var/lib/dpkg/info");
  test::writeFile(root / "var/lib/dpkg/status", "");
  // The scratch root holds no C library for the package to depend on: the host's is used.
  const std::string dpkg =
      "timeout 120 dpkg --root=" + quoted(root) + " --force-depends --force-script-chrootless ";
  Outcome install = shell(dpkg + "-i " + quoted(package()) + " 2>&1");
  ASSERT_EQ(install.status, 0) << install.out;

  // The caller's home is the scratch directory's, so that nothing of the run lands elsewhere.
  const fs::path home = scratch.path() / "home";
  fs::create_directory(home);
  const fs::path trace = scratch.path() / "trace";
  Outcome run = shell("env HOME=" + quoted(home) + " XDG_STATE_HOME=" + quoted(home / "state") +
                      " timeout 60 " + quoted(root / "usr/bin/vantrel") +
                      " --keys '\\r\\r\\r' --trace " + quoted(trace) + " -- 15 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_NE(test::readFile(trace).find("printText \"Kari Lindqvist\""), std::string::npos);

  Outcome removal = shell(dpkg + "--purge vantrel 2>&1");
  ASSERT_EQ(removal.status, 0) << removal.out;
  std::vector<std::string> left;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).string();
    if (path == "var" || path.starts_with("var/lib")) continue;  // dpkg's own records
    left.push_back(path);
  }
  EXPECT_TRUE(left.empty()) << "left after removal: " << testing::PrintToString(left);
}

TEST(ManPageTest, ThePagesAreCleanAndNameEveryOptionAndCommand) {
  const fs::path pages = VANTREL_SOURCE_DIR "/docs/man";
  if (haveProgram("mandoc")) {
    Outcome lint = shell("mandoc -T lint -W warning " + quoted(pages) + "/*.[15]");
    EXPECT_EQ(lint.status, 0) << lint.out;
  }

  Outcome help = shell(std::string(VANTREL_BINARY) + " --help");
  ASSERT_EQ(help.status, 0);
  std::string vantrelPage = manText(pages / "vantrel.1");
  const std::set<std::string> options = optionsIn(help.out);
  EXPECT_GT(options.size(), 10u) << help.out;
  expectEntriesFor(options, vantrelPage, "vantrel");

  // binlog's usage line names its commands: "binlog write LOG [TEXT] | binlog list LOG".
  Outcome usage = shell(BINLOG_TOOL);
  std::string binlogPage = manText(pages / "binlog.1");
  std::regex command("binlog ([a-z]+)");
  int commands = 0;
  for (auto word = std::sregex_iterator(usage.out.begin(), usage.out.end(), command);
       word != std::sregex_iterator(); ++word, ++commands) {
    std::string name = (*word)[1].str();
    EXPECT_NE(binlogPage.find(".B binlog " + name + "\n"), std::string::npos)
        << "binlog.1's synopsis lacks " << name;
    EXPECT_TRUE(std::regex_search(binlogPage, std::regex("\n\\.BI? " + name + "\\b")))
        << "binlog.1 has no entry for " << name;
  }
  EXPECT_GE(commands, 3) << usage.out;
  // Its usage names the events' options too: each has its entry, and no other has one.
  const std::set<std::string> binlogOptions = optionsIn(usage.out);
  EXPECT_GE(binlogOptions.size(), 7u) << usage.out;
  expectEntriesFor(binlogOptions, binlogPage, "binlog");

  Outcome backgroundHelp = shell("python3 " VANTREL_SOURCE_DIR "/tools/vantrel-background --help");
  ASSERT_EQ(backgroundHelp.status, 0) << backgroundHelp.out;
  const std::set<std::string> backgroundOptions = optionsIn(backgroundHelp.out);
  EXPECT_GE(backgroundOptions.size(), 4u) << backgroundHelp.out;
  expectEntriesFor(backgroundOptions, manText(pages / "vantrel-background.1"),
                   "vantrel-background");
}

}  // namespace
}  // namespace vantrel
