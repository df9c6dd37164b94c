// Nothing is lost: however a run ends, BINLOG.PB and VANTREL.INI are as they were, byte for
// byte, with the same inode and times (never written, moved, truncated or locked), and a
// node activity file that cannot be written is passed over while the run goes on.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mount.h>

#include <algorithm>
#include <functional>

#include "tests/reliability_fixture.h"

namespace vantrel::test {
namespace {

// What a file is on disk, as far as a run could change it.
struct FileState {
  // A default FileState stands for a missing file, so two missing files compare equal, and a run
  // that created the file would show as a difference.
  bool exists = false;
  std::string bytes;
  ino_t inode = 0;
  std::int64_t modified = 0;  // nanoseconds
  std::int64_t changed = 0;   // nanoseconds: any write, rename or chmod moves it

  // Compares all five members, so a rewrite with the same bytes still differs by its times, and a
  // replaced file by its inode. The access time is not kept, because reading is allowed.
  bool operator==(const FileState&) const = default;
};

std::int64_t nanoseconds(const timespec& t) {
  // Widened before the multiplication: 2 s and 5 ns give 2'000'000'005, which would not fit in 32
  // bits.
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

FileState stateOf(const fs::path& path) {
  struct stat info;
  // lstat describes the name itself, so a symbolic link put in the file's place would show as
  // another inode.
  if (::lstat(path.c_str(), &info) != 0) return {};
  return {true, readFile(path), info.st_ino, nanoseconds(info.st_mtim), nanoseconds(info.st_ctim)};
}

// Dates the file back a year, so that a write during the run would show in its times.
void ageFile(const fs::path& path) {
  struct timespec times[2];
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  // Only the access and modification times can be set. The change time becomes the moment of this
  // call, so a file must be aged before its state is taken.
  times[0].tv_sec -= 365 * 24 * 3600;
  times[1] = times[0];
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Another process that holds every lock there is on `files` until it is destroyed.
class LockHolder {
 public:
  // Forks a child that takes the locks, and returns once the child has either reported one byte
  // through `ready` or exited. The child then sleeps on `release` until the destructor closes the
  // other end.
  explicit LockHolder(const std::vector<fs::path>& files) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
    // The locks need a process of their own, because fcntl locks never conflict within the process
    // that holds them. The child leaves by _exit, so it runs none of the parent's exit handlers
    // and flushes none of its buffers.
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      for (const fs::path& file : files) {
        // The descriptor stays open on purpose: closing it would drop the file's locks. Write
        // access is required for F_WRLCK.
        int fd = ::open(file.c_str(), O_RDWR);
        // The zeroed start and length, counted from SEEK_SET, cover the whole file however far it
        // grows.
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // Takes both kinds of lock, since a program may look for either. Neither call waits: if a
        // lock is already taken, the child exits without reporting.
        if (fd < 0 || ::fcntl(fd, F_SETLK, &lock) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
          ::_exit(1);
        }
      }
      char c = 'x';
      if (::write(ready[1], &c, 1) != 1) ::_exit(1);
      // Blocks until the parent closes its end, which reads as end of file (0). The child had to
      // close its own copy of that end, or this read would never return.
      if (::read(release[0], &c, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char c = 0;
    // One byte means that every lock is held; 0 is the end of file left by a child that gave up.
    // The parent's copy of the write end must be closed by now, or a failed child would leave this
    // waiting.
    locked_ = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;
  // Closing comes first: it is what lets the child exit, and waiting before it would hang.
  ~LockHolder() {
    ::close(release_);
    waitForExit(pid_);
  }
  bool locked() const { return locked_; }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

struct Ending {
  const char* what;
  std::string ini;
  bool log;  // false: there is no BINLOG.PB
  std::string keys;
  // What the run allocates from; null_memory_resource makes every allocation from it fail.
  std::pmr::memory_resource* memory;
  RunEnded::Why why;
  // Empty when the run prints no text at all.
  std::string lastScreenLine;  // a printText line the run shows last of all its texts
  bool locked = false;         // another process holds every lock on both files meanwhile
};

class NothingLostTest : public ::testing::Test {
 protected:
  TestSystem board_;
};

TEST_F(NothingLostTest, LogAndSettingsSurviveEveryEnding) {
  const std::string ini = iniText();
  const std::string noFarbe1 = iniText({{"farbe1", std::nullopt}});
  const auto returned = RunEnded::Why::returnedToHost;
  const auto hungUp = RunEnded::Why::callerHungUp;
  auto* normal = std::pmr::get_default_resource();
  const std::vector<Ending> endings = {
      {"return to the host", ini, true, "\\r\\r\\r", normal, returned, "printText \"Bye\""},
      {"error screen 001", noFarbe1, true, "\\r", normal, returned,
       "printText \"Please check this out and run again...\""},
      {"error screen 002", ini, true, "\\r", std::pmr::null_memory_resource(), returned,
       "printText \"Please inform Sysop !\""},
      {"a missing log", ini, false, "\\r", normal, returned, ""},
      {"a hang-up at the page prompt", ini, true, "", normal, hungUp, "printText \"More\""},
      {"a hang-up while the prompt pulses", iniText({{"delay", "50"}}), true, "", normal, hungUp,
       "printText \"More\""},
      {"both files locked by another process", ini, true, "\\r\\r\\r", normal, returned,
       "printText \"Bye\"", true},
  };
  // Each ending gets a fresh board, so an activity file left by one cannot satisfy the check of
  // the next.
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.what);
    TestSystem board;
    board.writeIni(e.ini);
    ageFile(board.file("VANTREL.INI"));
    if (e.log) {
      board.writeLog(numberedCallers(30));
      ageFile(board.file("BINLOG.PB"));
    }
    // Taken after ageing and before the run, because ageing itself moves the change time.
    const FileState log = stateOf(board.file("BINLOG.PB"));
    const FileState settings = stateOf(board.file("VANTREL.INI"));

    std::optional<LockHolder> holder;
    if (e.locked) {
      holder.emplace(std::vector<fs::path>{board.file("BINLOG.PB"), board.file("VANTREL.INI")});
      ASSERT_TRUE(holder->locked());
    }
    RunResult run = runOn(board, {}, e.keys, e.memory);
    // Ends the lock-holding child before the checks; does nothing for the endings without one.
    holder.reset();

    EXPECT_EQ(run.why, e.why);
    std::string lastText;
    for (const std::string& line : run.trace) {
      if (line.starts_with("printText ")) lastText = line;
    }
    EXPECT_EQ(lastText, e.lastScreenLine);
    if (e.locked) {
      // Twenty of the thirty callers are shown, so the locks did not keep the run from reading the
      // log.
      EXPECT_EQ(shownNames(run.trace).size(), 20u);
    }
    EXPECT_TRUE(stateOf(board.file("BINLOG.PB")) == log) << "BINLOG.PB changed";
    EXPECT_TRUE(stateOf(board.file("VANTREL.INI")) == settings) << "VANTREL.INI changed";
    EXPECT_TRUE(fs::exists(board.file("USERDOES.1")));
  }
}

TEST_F(NothingLostTest, ActivityFileThatIsADirectoryIsPassedOver) {
  board_.writeIni(iniText());
  board_.writeLog(numberedCallers(30));
  // A directory under the activity file's name cannot be opened for writing, not even by root.
  fs::create_directory(board_.file("USERDOES.1"));
  RunResult run = runOn(board_, {}, "\\r\\r\\r");
  EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
  EXPECT_EQ(shownNames(run.trace).size(), 20u);
  EXPECT_EQ(run.trace.back(), "returnToHost");
  EXPECT_TRUE(fs::is_directory(board_.file("USERDOES.1")));
}

TEST_F(NothingLostTest, ReadOnlySystemDirectoryIsPassedOver) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "running as root, which writes into read-only directories; the activity "
                    "file that is a directory covers the same path";
  }
  board_.writeIni(iniText());
  board_.writeLog(numberedCallers(30));
  // Files can still be found and read here, but none can be created.
  fs::permissions(board_.dir(), fs::perms::owner_read | fs::perms::owner_exec);
  RunResult run = runOn(board_, {}, "\\r\\r\\r");
  // Restored before the checks, so that the directory's contents can be removed again whatever the
  // outcome.
  fs::permissions(board_.dir(), fs::perms::owner_all);
  EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
  EXPECT_EQ(shownNames(run.trace).size(), 20u);
  EXPECT_FALSE(fs::exists(board_.file("USERDOES.1")));
}

TEST_F(NothingLostTest, AReadOnlyActivityFileIsLeftAsItIsAndTheHostSaysSo) {
  board_.writeIni(iniText());
  board_.writeLog(numberedCallers(30));
  const fs::path activity = board_.file("USERDOES.1");
  writeFile(activity, "Kept by the sysop\r\n");
  // Read-only for everyone: root, who may write any file, leaves it too.
  fs::permissions(activity, fs::perms::owner_read | fs::perms::group_read);
  ageFile(activity);
  // Must follow both the permission change and the ageing, as each moves the change time.
  const FileState before = stateOf(activity);
  // The trace and host log go outside the board's directory.
  TempDir traces;
  const fs::path trace = traces.path() / "trace";
  const fs::path hostLog = traces.path() / "host.log";
  const ProcessResult run =
      runVantrel({"--system-dir", board_.dir().string(), "--trace", trace.string(), "--host-log",
                  hostLog.string(), "--keys", "\\r\\r\\r"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(stateOf(activity) == before) << "the file was replaced or written";
  EXPECT_EQ(fs::status(activity).permissions(), fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(run.err, "vantrel: cannot write '" + activity.string() +
                         "': the file is read-only; the file was left as it was\n");
  EXPECT_NE(readFile(hostLog).find("vantrel: cannot write '" + activity.string() +
                                   "': the file is read-only; the file was left as it was\n"),
            std::string::npos)
      << "the host log has every message of the run";
  // The thirty callers are numbered from 0, so 29 is the newest.
  EXPECT_NE(readFile(trace).find("Caller 000029"), std::string::npos) << "the run goes on";
}

// A small file system of its own over a directory while it lives (needs root).
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const fs::path& at) : at_(at) {
    mounted_ = ::mount("vantrel-test", at.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    // Detaches at once even if something in it is still open.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  // Fills what is left with one file.
  void fill() const {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    const std::string block(4096, 'f');
    // Whole blocks first, then single bytes, until not even one more fits.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
};

TEST_F(NothingLostTest, ActivityFileOnAFullDiskIsLeftAsItWas) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "not root: a full disk is made by mounting a small tmpfs, which needs root";
  }
  // The mount hides what the directory held, so the board's files are written only after it. Being
  // a local, it is unmounted before the fixture's board_ is destroyed.
  SmallFileSystem disk(board_.dir());
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  board_.writeIni(iniText());
  board_.writeLog(numberedCallers(30));
  // Written before the disk is filled, so that the old content is complete when the run tries to
  // replace it.
  writeFile(board_.file("USERDOES.1"), "Using another door\r\nthe caller's own");
  disk.fill();
  RunResult run = runOn(board_, {}, "\\r\\r\\r");
  EXPECT_EQ(run.why, RunEnded::Why::returnedToHost);
  EXPECT_EQ(shownNames(run.trace).size(), 20u);
  EXPECT_EQ(readFile(board_.file("USERDOES.1")), "Using another door\r\nthe caller's own");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board_.dir())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The exact list shows that no partly written temporary file stays behind. Sorting is needed
  // because directory order is unspecified; "filler" comes last as lower case sorts after
  // capitals.
  EXPECT_EQ(names, (std::vector<std::string>{"BINLOG.PB", "USERDOES.1", "VANTREL.INI", "filler"}));
}

}  // namespace
}  // namespace vantrel::test
