// The recorder's own files in the system directory, when something else stands in their
// place: it opens only regular files, never waits on one, reads no more of a state than a
// state can be, and says what it found; the call begun on the node is never lost for it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel::test {
namespace {

using namespace std::chrono_literals;

struct Outcome {
  int status;
  std::string said;  // standard output and error
};

// Runs binlog with `words`, in at most 1 GB of address space where the build allows a limit
// (a sanitizer's build reserves far more than that up front); a run that waits is killed
// after 10 s, and fails the test.
Outcome binlog(const std::vector<std::string>& words) {
  TempDir out;
  const fs::path said = out.path() / "said";
#if defined(__SANITIZE_ADDRESS__)
  const std::string limit = "";
#else
  const std::string limit = "ulimit -v 1000000; ";
#endif
  std::vector<std::string> arguments = {"-c", limit + "exec \"$0\" \"$@\"", BINLOG_TOOL};
  arguments.insert(arguments.end(), words.begin(), words.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, said.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const int status = waitForExit(spawnProgramWith("/bin/sh", arguments, actions), 10s);
  return {status, readFile(said)};
}

struct Case {
  const char* what;
  std::function<void(const fs::path& dir)> plant;
  std::vector<std::string> event;  // after the system directory
  int status;
  std::vector<std::string> said;  // parts of the one line said
};
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.what;
}

class RecorderFilesTest : public ::testing::TestWithParam<Case> {};

TEST_P(RecorderFilesTest, AFileThatIsNotRegularIsRefusedAtOnceAndTheCallKept) {
  TempDir dir;
  const Case& c = GetParam();
  ASSERT_EQ(binlog({"login", dir.path().string(), "--node", "2", "--name", "Kari", "--at",
                    "2026-12-23 18:40"})
                .status,
            0);
  const std::string begun = readFile(dir.path() / "BINCALL.2");
  ASSERT_FALSE(begun.empty());
  c.plant(dir.path());

  std::vector<std::string> words = {c.event[0], dir.path().string()};
  words.insert(words.end(), c.event.begin() + 1, c.event.end());
  const Outcome outcome = binlog(words);
  EXPECT_EQ(outcome.status, c.status) << outcome.said;
  EXPECT_EQ(std::count(outcome.said.begin(), outcome.said.end(), '\n'), 1) << outcome.said;
  for (const std::string& part : c.said) {
    EXPECT_NE(outcome.said.find(part), std::string::npos) << outcome.said;
  }
  EXPECT_EQ(readFile(dir.path() / "BINCALL.2"), begun) << "the call begun is kept as it was";
}

void makeFifo(const fs::path& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, RecorderFilesTest,
    ::testing::Values(
        Case{
            "LockAPipe",
            [](const fs::path& dir) { makeFifo(dir / "BINCALL.2.lock"); },
            {"logout", "--node", "2"},
            1,
            {"binlog: cannot record the logout on node 2", "BINCALL.2.lock", "not a regular file"}},
        Case{"LockADirectory",
             [](const fs::path& dir) {
               fs::remove(dir / "BINCALL.2.lock");
               fs::create_directory(dir / "BINCALL.2.lock");
             },
             {"logout", "--node", "2"},
             1,
             {"binlog: cannot record the logout on node 2", "BINCALL.2.lock"}},
        Case{"LockALinkToNowhere",
             [](const fs::path& dir) {
               fs::remove(dir / "BINCALL.2.lock");
               fs::create_symlink(dir / "nowhere", dir / "BINCALL.2.lock");
             },
             {"logout", "--node", "2"},
             1,
             {"binlog: cannot record the logout on node 2", "BINCALL.2.lock"}},
        Case{"StateReadOnly",
             [](const fs::path& dir) { fs::permissions(dir / "BINCALL.2", fs::perms::owner_read); },
             {"logout", "--node", "2"},
             1,
             {"binlog: cannot record the logout on node 2: cannot write '",
              "BINCALL.2': the file is read-only\n"}},
        Case{"LogAPipe",
             [](const fs::path& dir) { makeFifo(dir / "BINLOG.PB"); },
             {"logout", "--node", "2"},
             1,
             {"binlog: cannot record the logout on node 2", "BINLOG.PB", "not a regular file"}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(RecorderStateTest, AStateTooLargeToBeOneIsNotReadButKeptAsideWholeAndTheNewCallNoted) {
  TempDir dir;
  const fs::path state = dir.path() / "BINCALL.2";
  ASSERT_EQ(binlog({"login", dir.path().string(), "--node", "2", "--name", "Kari"}).status, 0);
  // Sparse: the disk holds none of it, but a reader of it all gets a gigabyte.
  fs::resize_file(state, std::uintmax_t{1} << 30);
  const Outcome outcome = binlog({"login", dir.path().string(), "--node", "2", "--name", "Aino"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.said,
            "binlog: node 2: the state file cannot be read (larger than 65536 bytes); it was "
            "moved to BINCALL.2.broken\n");
  EXPECT_EQ(fs::file_size(dir.path() / "BINCALL.2.broken"), std::uintmax_t{1} << 30);
  EXPECT_NE(readFile(state).find("\"Aino\""), std::string::npos) << readFile(state);
}

}  // namespace
}  // namespace vantrel::test
