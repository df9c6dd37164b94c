/*
 * Writes small files into a temporary directory and checks which one is chosen, where its bytes
 * end and what counts as missing.
 */
#include "host/files/screen_file.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

class ScreenFileTest : public ::testing::Test {
 protected:
  void write(const std::string& name, std::string_view bytes) {
    test::writeFile(dir / name, bytes);
  }
  test::TempDir temp;
  // Refers into temp, so temp must be declared first.
  const std::filesystem::path& dir = temp.path();
};

TEST_F(ScreenFileTest, AnsiArtComesBeforePlainTextAndCaseDoesNotMatter) {
  write("vantrel.asc", "plain");
  write("Vantrel.Ans", "art");
  EXPECT_EQ(readScreenFile(dir, "VANTREL"), "art");
  std::filesystem::remove(dir / "Vantrel.Ans");
  EXPECT_EQ(readScreenFile(dir, "VANTREL"), "plain");
}

TEST_F(ScreenFileTest, StopsAtTheEndOfFileMark) {
  // The mark is the 14th byte, so 13 are expected back.
  write("LOGO.ANS", std::string("\x1b[1;33mlogo\r\n\x1a"
                                "SAUCE00 and the rest",
                                29));
  EXPECT_EQ(readScreenFile(dir, "logo"), "\x1b[1;33mlogo\r\n");
  // Zero bytes are content here; the explicit length keeps this one in the file.
  write("NUL.ANS", std::string("a\0b", 3));
  EXPECT_EQ(readScreenFile(dir, "NUL"), std::string("a\0b", 3));
}

TEST_F(ScreenFileTest, AMissingFileIsNothing) {
  EXPECT_EQ(readScreenFile(dir, "NONE"), std::nullopt);
  EXPECT_EQ(readScreenFile(dir, ""), std::nullopt);
  // The name matches but a directory has no bytes to read, and no DIR.ASC exists to fall back on.
  std::filesystem::create_directory(dir / "DIR.ANS");
  EXPECT_EQ(readScreenFile(dir, "DIR"), std::nullopt);
  EXPECT_EQ(readScreenFile(dir / "missing-directory", "VANTREL"), std::nullopt);
}

}  // namespace
}  // namespace vantrel
