#include "host/os/file_beside.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "host/os/file_io.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

TEST(FileBesideTest, LeftoversOfWritersThatAreGoneAreRemovedAndNothingElse) {
  test::TempDir dir;
  const fs::path target = dir.path() / "USERDOES.1";
  test::writeFile(target, "the node's text");
  // Made by no process that holds it: a writer killed before its rename, or one of a
  // program that never locked its new files.
  for (const char* name : {".USERDOES.1.new-4194000-0", ".USERDOES.1.new-1-17"}) {
    test::writeFile(dir.path() / name, "half");
  }
  const char* kept[] = {".USERDOES.2.new-1-0", ".USERDOES.10.new-1-0", "USERDOES.1.new-1-0",
                        ".USERDOES.1.new-1",   ".USERDOES.1.new-x-0",  ".USERDOES.1.new-1-0.bak",
                        ".USERDOES.1.old-1-0"};
  for (const char* name : kept) test::writeFile(dir.path() / name, "other");
  // Things in a leftover's name that are no leftover of a writer: never followed or opened.
  fs::create_directory(dir.path() / ".USERDOES.1.new-2-0");
  ASSERT_EQ(::mkfifo((dir.path() / ".USERDOES.1.new-3-0").c_str(), 0600), 0);
  fs::create_symlink(target, dir.path() / ".USERDOES.1.new-4-0");

  EXPECT_EQ(removeLeftoversBeside(target), 2u);
  EXPECT_FALSE(fs::exists(dir.path() / ".USERDOES.1.new-4194000-0"));
  EXPECT_FALSE(fs::exists(dir.path() / ".USERDOES.1.new-1-17"));
  for (const char* name : kept) EXPECT_EQ(test::readFile(dir.path() / name), "other") << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / ".USERDOES.1.new-2-0"));
  EXPECT_TRUE(fs::is_fifo(dir.path() / ".USERDOES.1.new-3-0"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / ".USERDOES.1.new-4-0"));
  EXPECT_EQ(test::readFile(target), "the node's text");
}

TEST(FileBesideTest, AWritersNewFileStaysWhileItLivesAndGoesOnceItIsKilled) {
  test::TempDir dir;
  const fs::path target = dir.path() / "BINCALL.1";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    fs::path created;
    OsResult<FileDescriptor> fd = createBeside(target, created);
    const char made = fd ? '1' : '0';
    [[maybe_unused]] ssize_t ignored = ::write(ready[1], &made, 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char made = 0;
  ASSERT_EQ(::read(ready[0], &made, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(made, '1');
  const auto leftovers = [&] {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      count += isNewFileBeside(entry.path().filename().string(), "BINCALL.1");
    }
    return count;
  };
  ASSERT_EQ(leftovers(), 1);

  // A live writer's file stays, to this process's own sweep and to a whole replace.
  EXPECT_EQ(removeLeftoversBeside(target), 0u);
  ASSERT_TRUE(replaceWholeFile(target, "state").ok());
  EXPECT_EQ(leftovers(), 1);

  ::kill(writer, SIGKILL);
  ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
  ASSERT_TRUE(replaceWholeFile(target, "later state").ok());
  EXPECT_EQ(leftovers(), 0);
  EXPECT_EQ(test::readFile(target), "later state");
}

}  // namespace
}  // namespace vantrel
