/*
 * Runs the whole-file and descriptor functions against real files in a temporary directory, and
 * against system files that fail or mislead on demand: /dev/zero, /dev/full and /proc/self/status.
 * Most failures are compared by their full message, which also checks whether the path was added
 * on the way up. No test depends on another, as each makes its own directory.
 */
#include "host/os/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using test::TempDir;

TEST(ReadWholeFile, ReadsARegularFileAndRefusesTheRestWithoutWaiting) {
  TempDir dir;
  // The length is given because a string made from the bare literal would end at the zero byte.
  // Both the zero and the 0x1A, the old DOS end-of-file mark, must come back as ordinary bytes.
  test::writeFile(dir.path() / "file", std::string("a\0b\x1a", 4));
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);

  OsResult<std::string> file = readWholeFile(dir.path() / "file");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file, std::string("a\0b\x1a", 4));

  const struct {
    const char* name;
    const char* message;
  } refused[] = {
      {"missing", "cannot open '%s/missing': No such file or directory"},
      {".", "cannot read '%s/.': is a directory"},
      {"pipe", "cannot read '%s/pipe': not a regular file"},       // and no wait for a writer
      {"zero", "cannot read '%s/zero': not a regular file"},       // a link to /dev/zero
      {"sparse", "cannot read '%s/sparse': larger than 4 bytes"},  // not even read
      {"five", "cannot read '%s/five': larger than 4 bytes"},
      {"status", "cannot read '%s/status': larger than 4 bytes"},  // says 0 bytes, holds more
  };
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero");
  // Counts as a regular file of size 0, so it passes the check of the size and is refused only by
  // the count kept while reading.
  std::filesystem::create_symlink("/proc/self/status", dir.path() / "status");
  test::writeFile(dir.path() / "sparse", "");
  // Extending by truncate leaves a hole, so the 6 GiB take up next to no disk space. The size is
  // also beyond 32 bits.
  ASSERT_EQ(::truncate((dir.path() / "sparse").c_str(), std::int64_t{6} << 30), 0);  // 6 GiB
  test::writeFile(dir.path() / "five", "12345");
  // The file holds 4 bytes and the limit is 4; "five" below is the first size over it.
  EXPECT_TRUE(readWholeFile(dir.path() / "file", 4).ok()) << "exactly the bound";
  for (const auto& c : refused) {
    OsResult<std::string> read = readWholeFile(dir.path() / c.name, 4);
    ASSERT_FALSE(read.ok()) << c.name;
    std::string expected(c.message);
    expected.replace(expected.find("%s"), 2, dir.path().string());
    EXPECT_EQ(read.error().message(), expected);
  }
}

TEST(OpenRegular, GivesTheSizeAndRefusesALinkWhenAskedTo) {
  TempDir dir;
  test::writeFile(dir.path() / "file", "12345");
  std::filesystem::create_symlink(dir.path() / "file", dir.path() / "link");
  OsResult<RegularFile> file = openRegular(dir.path() / "link");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->size, 5u);
  EXPECT_TRUE(isRegularFile(file->fd.get()));
  // Without O_NOFOLLOW the same link gave the 5 bytes of its target; with it the open itself
  // fails, before any check of the file's kind.
  OsResult<RegularFile> link = openRegular(dir.path() / "link", O_RDONLY | O_NOFOLLOW);
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().code, ELOOP);
}

TEST(TryLockFile, TakesTheLockOnceAndSaysWhenAnotherHoldsIt) {
  TempDir dir;
  test::writeFile(dir.path() / "lock", "");
  OsResult<FileDescriptor> first = openFile(dir.path() / "lock", O_RDONLY);
  // A second open, not a duplicate of the first descriptor: flock locks belong to the open file,
  // so two opens compete even within one process, while duplicates would share the lock.
  OsResult<FileDescriptor> second = openFile(dir.path() / "lock", O_RDONLY);
  ASSERT_TRUE(first.ok() && second.ok());
  OsResult<bool> taken = tryLockFile(first->get());
  ASSERT_TRUE(taken.ok());
  EXPECT_TRUE(*taken);
  OsResult<bool> held = tryLockFile(second->get());
  ASSERT_TRUE(held.ok());
  EXPECT_FALSE(*held);
  first->reset();
  EXPECT_TRUE(*tryLockFile(second->get())) << "the lock goes with the descriptor";
}

TEST(WriteAll, WritesEveryByteAndSaysWhyItStopped) {
  TempDir dir;
  const std::string big(1 << 20, 'x');
  {
    OsResult<FileDescriptor> fd = openFile(dir.path() / "out", O_WRONLY | O_CREAT);
    ASSERT_TRUE(fd.ok());
    // One write may take only part of the 1 MiB, so the parts reported to the callback are summed.
    std::size_t landed = 0;
    ASSERT_TRUE(writeAll(fd->get(), big, [&](std::size_t n) { landed += n; }).ok());
    EXPECT_EQ(landed, big.size());
    EXPECT_TRUE(truncateFile(fd->get(), 3).ok());
    EXPECT_TRUE(fd->close().ok());
  }
  EXPECT_EQ(test::readFile(dir.path() / "out"), "xxx");

  // Opens normally, then refuses every write with ENOSPC. The message names no file because
  // writeAll knows only the descriptor.
  OsResult<FileDescriptor> full = openFile("/dev/full", O_WRONLY);
  ASSERT_TRUE(full.ok());
  OsStatus written = writeAll(full->get(), "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().message(), "cannot write: No space left on device");

  OsResult<FileDescriptor> readOnly = openFile(dir.path() / "out", O_RDONLY);
  ASSERT_TRUE(readOnly.ok());
  OsStatus cut = truncateFile(readOnly->get(), 0);
  ASSERT_FALSE(cut.ok());
  // Only the operation is compared, not the system's error text.
  EXPECT_EQ(cut.error().operation, "truncate");
}

TEST(WriteWholeFileAt, ReplacesTheFileOrNamesItInTheFailure) {
  TempDir dir;
  // Longer than the new text, so a file that was not emptied first would show the old tail.
  test::writeFile(dir.path() / "file", "an older and longer text");
  ASSERT_TRUE(writeWholeFileAt(dir.path() / "file", "new").ok());
  EXPECT_EQ(test::readFile(dir.path() / "file"), "new");

  // The same failure as in WriteAll, now with the path added.
  OsStatus full = writeWholeFileAt("/dev/full", "x");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error().message(), "cannot write '/dev/full': No space left on device");
  // O_CREAT makes the file but not its parent directory, so this one fails in the open and keeps
  // that operation's name.
  OsStatus missing = writeWholeFileAt(dir.path() / "no" / "file", "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "cannot open '" + (dir.path() / "no" / "file").string() +
                                           "': No such file or directory");
}

}  // namespace
}  // namespace vantrel
