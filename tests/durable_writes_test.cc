// What reaches the disk, and in what order, seen in the system calls of the real programs
// (recorded with strace): a file that replaces another is written and synced before it is
// renamed over it; the recorder syncs the directory after each rename, and syncs the log after
// it appends a record and before it removes the node's state. A crash at any moment then
// leaves the old file or the new one, and a call recorded once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability_fixture.h"
#include "tests/test_system.h"
#include "tests/vantrel_process.h"

namespace vantrel::test {
namespace {

// One system call as strace -y shows it: `fsync(3</dir/file>) = 0`.
struct Call {
  std::string name;
  std::string fdPath;                // the file the first argument's descriptor is open on
  std::vector<std::string> strings;  // the quoted arguments (paths), in order
  std::string result;                // with -y, a descriptor returned names its file
  std::string line;
};

// The text of the quoted string that starts at line[at] (strace escapes what is not plain).
std::string quotedAt(const std::string& line, std::size_t& at) {
  std::string text;
  for (++at; at < line.size() && line[at] != '"'; ++at) {
    if (line[at] == '\\' && at + 1 < line.size()) ++at;
    text += line[at];
  }
  ++at;
  return text;
}

std::optional<Call> parseCall(const std::string& line) {
  // strace pads short calls to a column: "close(3</f>)      = 0".
  const std::size_t open = line.find('(');
  const std::size_t equals = line.rfind(" = ");
  if (open == std::string::npos || equals == std::string::npos) return std::nullopt;
  const std::size_t closing = line.find_last_not_of(' ', equals);
  if (closing == std::string::npos || line[closing] != ')') return std::nullopt;
  Call call{line.substr(0, open), "", {}, line.substr(equals + 3), line};
  std::size_t at = open + 1;
  if (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at]))) {
    const std::size_t from = line.find('<', at);
    const std::size_t to = line.find(">,", from);
    const std::size_t end = line.find(">)", from);
    const std::size_t close = std::min(to, end);
    if (from != std::string::npos && close != std::string::npos) {
      call.fdPath = line.substr(from + 1, close - from - 1);
    }
  }
  while ((at = line.find('"', at)) != std::string::npos && at < equals) {
    call.strings.push_back(quotedAt(line, at));
  }
  return call;
}

// The calls of `program` with `arguments` that make, write, sync, rename and remove files,
// in the order made. Empty when strace cannot trace here (no ptrace in a container).
std::vector<Call> traced(const std::string& program, const std::vector<std::string>& arguments) {
  TempDir out;
  const fs::path log = out.path() / "calls";
  // LeakSanitizer cannot run under a tracer; leaks are the other tests' to find.
  std::vector<std::string> words = {
      "-qq", "-y",          "-s", "0",         "-E", "ASAN_OPTIONS=detect_leaks=0",
      "-e",  "signal=none", "-o", log.string()};
  words.push_back("-e");
  words.push_back(
      "trace=openat,open,creat,write,pwrite64,writev,fsync,fdatasync,sync_file_range,close,"
      "rename,renameat,renameat2,unlink,unlinkat");
  words.push_back("--");
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (out.path() / "errors").c_str(), O_WRONLY | O_CREAT,
                                   0600);
  const pid_t pid = spawnProgramWith("/usr/bin/strace", words, actions);
  if (pid < 0) return {};
  EXPECT_EQ(waitForExit(pid), 0) << program << ": " << readFile(out.path() / "errors");
  std::vector<Call> calls;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    if (std::optional<Call> call = parseCall(line)) calls.push_back(*call);
  }
  return calls;
}

// The index of the first call from `from` on of which `is` holds, or calls.size().
std::size_t find(const std::vector<Call>& calls, const std::function<bool(const Call&)>& is,
                 std::size_t from = 0) {
  for (std::size_t i = from; i < calls.size(); ++i) {
    if (is(calls[i])) return i;
  }
  return calls.size();
}

std::size_t findLast(const std::vector<Call>& calls, const std::function<bool(const Call&)>& is,
                     std::size_t before) {
  for (std::size_t i = std::min(before, calls.size()); i-- > 0;) {
    if (is(calls[i])) return i;
  }
  return calls.size();
}

bool named(const Call& call, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), call.name) != names.end();
}
bool isSync(const Call& call) {
  return named(call, {"fsync", "fdatasync"}) && call.result == "0";
}
bool isWrite(const Call& call) {
  return named(call, {"write", "pwrite64", "writev"});
}
bool isRename(const Call& call) {
  return named(call, {"rename", "renameat", "renameat2"}) && call.result == "0";
}

std::string shown(const std::vector<Call>& calls) {
  std::string text;
  for (const Call& call : calls) text += "  " + call.line + "\n";
  return text;
}

// Every replacement of `target` (a file in `dir`): the new file beside it is written, then
// synced, then renamed over it; with `dirSynced`, the directory is synced after the rename.
// Returns the index of each rename.
std::vector<std::size_t> checkReplacements(const std::vector<Call>& calls, const fs::path& target,
                                           bool dirSynced) {
  std::vector<std::size_t> renames;
  for (std::size_t at = 0;; ++at) {
    at = find(
        calls,
        [&](const Call& c) {
          return isRename(c) && c.strings.size() == 2 && c.strings[1] == target;
        },
        at);
    if (at == calls.size()) break;
    renames.push_back(at);
    const std::string created = calls[at].strings[0];
    EXPECT_TRUE(fs::path(created).filename().string().starts_with("." + target.filename().string() +
                                                                  ".new-"))
        << created;
    const std::size_t written = findLast(
        calls, [&](const Call& c) { return isWrite(c) && c.fdPath == created; }, at);
    const std::size_t synced = findLast(
        calls, [&](const Call& c) { return isSync(c) && c.fdPath == created; }, at);
    EXPECT_LT(written, at) << "nothing written into " << created << "\n" << shown(calls);
    EXPECT_LT(synced, at) << created << " is renamed unsynced\n" << shown(calls);
    if (synced < at && written < at) {
      EXPECT_GT(synced, written) << created << " is synced before its last write\n" << shown(calls);
    }
    if (dirSynced) {
      const std::size_t next = find(
          calls,
          [&](const Call& c) {
            return isRename(c) || named(c, {"unlink", "unlinkat"});
          },
          at + 1);
      const std::size_t dir = find(
          calls, [&](const Call& c) { return isSync(c) && c.fdPath == target.parent_path(); },
          at + 1);
      EXPECT_LT(dir, calls.size()) << "the rename to " << target << " is never synced\n"
                                   << shown(calls);
      EXPECT_LT(dir, next) << "the directory is synced only after the next change\n"
                           << shown(calls);
    }
  }
  return renames;
}

class DurableWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/strace")) GTEST_SKIP() << "strace is not installed";
    if (traced("/bin/true", {}).empty()) GTEST_SKIP() << "strace cannot trace here";
    board_.writeIni(iniText());
    board_.writeLog(numberedCallers(3));
    // The directory as the traced descriptors name it, links resolved.
    dir_ = fs::canonical(board_.dir());
  }
  std::vector<Call> binlog(std::vector<std::string> words) {
    words.insert(words.begin() + 1, dir_.string());
    return traced(BINLOG_TOOL, words);
  }

  TestSystem board_;
  fs::path dir_;
};

TEST_F(DurableWritesTest, TheActivityFileIsSyncedBeforeItIsRenamedOverTheOld) {
  writeFile(dir_ / "USERDOES.1", "the board's own text\r\n");
  const std::vector<Call> calls =
      traced(VANTREL_BINARY, {"--system-dir", dir_.string(), "--keys", "\\r\\r\\r"});
  EXPECT_EQ(checkReplacements(calls, dir_ / "USERDOES.1", false).size(), 1u) << shown(calls);
  EXPECT_NE(readFile(dir_ / "USERDOES.1"), "the board's own text\r\n");
}

TEST_F(DurableWritesTest, ALoginsStateIsSyncedRenamedAndItsDirectorySynced) {
  const std::vector<Call> calls = binlog({"login", "--node", "2", "--name", "Ada"});
  EXPECT_EQ(checkReplacements(calls, dir_ / "BINCALL.2", true).size(), 1u) << shown(calls);
}

TEST_F(DurableWritesTest, ALogoutsRecordIsSyncedBeforeTheStateIsRemoved) {
  ASSERT_TRUE(binlog({"login", "--node", "2", "--name", "Ada"}).size() > 0);
  const fs::path log = dir_ / "BINLOG.PB";
  const std::string before = readFile(log);
  const std::vector<Call> calls = binlog({"logout", "--node", "2"});
  ASSERT_EQ(readFile(log).size(), before.size() + kCallerRecordSize);

  // The state first says that the call is being ended, durably: a crash after the append
  // must not leave a state that would record the call again.
  const std::vector<std::size_t> renames = checkReplacements(calls, dir_ / "BINCALL.2", true);
  ASSERT_EQ(renames.size(), 1u) << shown(calls);
  const std::size_t appended =
      find(calls, [&](const Call& c) { return isWrite(c) && c.fdPath == log; });
  const std::size_t synced = find(
      calls, [&](const Call& c) { return isSync(c) && c.fdPath == log; }, appended);
  const std::size_t removed = find(calls, [&](const Call& c) {
    return named(c, {"unlink", "unlinkat"}) && !c.strings.empty() &&
           c.strings.back() == dir_ / "BINCALL.2";
  });
  ASSERT_LT(appended, calls.size()) << shown(calls);
  EXPECT_GT(appended, renames[0]) << shown(calls);
  EXPECT_LT(synced, removed) << "the state goes before the record is on the disk\n" << shown(calls);
  EXPECT_LT(removed, calls.size()) << shown(calls);
}

}  // namespace
}  // namespace vantrel::test
