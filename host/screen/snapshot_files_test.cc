// The snapshot files of a screen made up to fill every cell, and the rule for when the
// recorder takes a snapshot.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/screen/pc_colours.h"
#include "host/screen/snapshot_recorder.h"
#include "host/screen/snapshot_writer.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;

std::uint32_t littleEndian(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::string sgrFor(int attribute) {
  return std::string("\x1b[0;") + ((attribute & 8) ? "1;" : "") + ((attribute & 0x80) ? "5;" : "") +
         "3" + std::to_string(ansiColourOf(attribute)) + ";4" +
         std::to_string(ansiColourOf(attribute >> 4)) + "m";
}

// Code page 437 bytes for a screen with every cell in use: each attribute and each
// printable byte somewhere, full 80-column rows down to the bottom right corner.
std::string everyCell() {
  std::string bytes = "\x1b[?7l";
  for (int i = 0; i < 80 * 25; ++i) {
    int ch = 0x20 + i % 0xE0;
    if (ch == 0x7F) ch = '#';
    bytes += "\x1b[" + std::to_string(i / 80 + 1) + ";" + std::to_string(i % 80 + 1) + "H";
    bytes += sgrFor((i * 7) % 256);
    bytes += static_cast<char>(ch);
  }
  return bytes;
}

TEST(SnapshotFilesTest, AnsiArtReadsBackCellForCellWithItsSauceRecord) {
  ScreenModel screen(Charset::cp437);
  screen.feed(everyCell());
  const std::string art = screenAnsiArt(screen, "Vantrel screen 007", "20240229");

  ScreenModel readBack(Charset::cp437);
  readBack.feed(ansiArtBody(art));  // a terminal that waits before it wraps
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(readBack.cell(column, row), screen.cell(column, row))
          << "at " << column << "," << row;
    }
  }

  ASSERT_GE(art.size(), 129u);
  const std::string_view sauce = std::string_view(art).substr(art.size() - 128);
  const std::size_t mark = art.size() - 129;
  EXPECT_EQ(art[mark], '\x1a');
  EXPECT_EQ(art.find('\x1a'), mark) << "no 0x1A before the end of the art";
  EXPECT_EQ(sauce.substr(0, 7), "SAUCE00");
  EXPECT_EQ(sauce.substr(7, 35), "Vantrel screen 007                 ");
  EXPECT_EQ(sauce.substr(82, 8), "20240229");
  EXPECT_EQ(littleEndian(sauce, 90, 4), mark) << "file size";
  EXPECT_EQ(sauce[94], 1) << "character data";
  EXPECT_EQ(sauce[95], 1) << "ANSi";
  EXPECT_EQ(littleEndian(sauce, 96, 2), 80u);
  EXPECT_EQ(littleEndian(sauce, 98, 2), 25u);
  EXPECT_EQ(sauce[104], 0) << "no comment block";
  EXPECT_EQ(sauce[105] & 1, 0) << "blink, not bright backgrounds";
  EXPECT_EQ(sauce.substr(106, 8), std::string_view("IBM VGA\0", 8));
}

TEST(SnapshotFilesTest, PicturesOfControlBytesGoIntoAnsiArtAsQuestionMarks) {
  ScreenModel screen;
  screen.feed("\u2665\u2302\u263A");  // 0x03, 0x7F, 0x01 on a PC's screen
  const std::string art = screenAnsiArt(screen, "", "20240101");
  const std::string_view body = ansiArtBody(art);
  EXPECT_EQ(body.find_first_of(std::string_view("\x01\x03\x7f", 3)), std::string_view::npos);
  ScreenModel readBack(Charset::cp437);
  readBack.feed(body);
  EXPECT_EQ(readBack.textAt(1, 1, 4), "??? ");
}

TEST(SnapshotFilesTest, PictureKeepsFullRowsInPlace) {
  // A full first row in white on blue, then a red block at the start of row 2 and a green
  // one in the bottom right corner: a viewer that wraps after the 80th column would push
  // both down a row.
  ScreenModel screen(Charset::cp437);
  screen.feed("\x1b[?7l\x1b[0;1;37;44m" + std::string(80, 'W') + "\x1b[2;1H\x1b[0;31;40m\xDB" +
              "\x1b[25;80H\x1b[0;1;32;40m\xDB");
  TempDir directory;
  ASSERT_TRUE(writeSnapshot(screen, directory.path(), 1, "Test board: last callers").ok());
  EXPECT_EQ(readFile(directory.path() / "001.txt").size(), 25u * 81 + 2 * 2);  // two blocks
  std::vector<std::string> written;  // each file renamed into place, no new file left over
  for (const auto& entry : fs::directory_iterator(directory.path())) {
    written.push_back(entry.path().filename().string());
  }
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"001.ans", "001.html", "001.png", "001.txt"}));

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, (directory.path() / "001.png").c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, static_cast<unsigned>(kSnapshotPngWidth));
  ASSERT_EQ(image.height, static_cast<unsigned>(kSnapshotPngHeight));
  auto pixel = [&](int x, int y) {
    std::size_t at = (static_cast<std::size_t>(y) * image.width + x) * 3;
    return RgbColour{rgb[at], rgb[at + 1], rgb[at + 2]};
  };
  EXPECT_EQ(pixel(79 * 8 + 7, 0), kPcPalette[1]);             // row 1: blue to the last pixel
  EXPECT_EQ(pixel(4, 16 + 8), kPcPalette[4]);                 // row 2, column 1: red block
  EXPECT_EQ(pixel(79 * 8 + 4, 24 * 16 + 8), kPcPalette[10]);  // row 25, column 80: green
  EXPECT_EQ(pixel(4, 2 * 16 + 8), kPcPalette[0]);             // row 3 is empty
}

TEST(SnapshotFilesTest, AFileThatCannotBeWrittenIsReportedAndTheRunGoesOn) {
  TempDir directory;
  const fs::path notADirectory = directory.path() / "plain-file";
  std::ofstream(notADirectory) << "x";
  SnapshotRecorder recorder(notADirectory);
  recorder.keyAwaited();
  recorder.keyAwaited();
  EXPECT_EQ(recorder.snapshotsTaken(), 2);
  EXPECT_NE(recorder.failure().find(notADirectory.string()), std::string::npos)
      << recorder.failure();

  auto made = makeSnapshotRecorder(notADirectory / "below", Charset::utf8);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "cannot make the snapshot directory '" +
                                        (notADirectory / "below").string() + "': Not a directory");
  EXPECT_FALSE(makeSnapshotRecorder(notADirectory, Charset::utf8).ok()) << "a file in its place";
  auto fresh = makeSnapshotRecorder(directory.path() / "new" / "dir", Charset::utf8);
  ASSERT_TRUE(fresh.ok());
  EXPECT_NE(*fresh, nullptr);
  EXPECT_TRUE(fs::is_directory(directory.path() / "new" / "dir"));
  auto none = makeSnapshotRecorder(std::nullopt, Charset::utf8);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, nullptr);
}

TEST(SnapshotRecorderTest, OneSnapshotPerWaitNotPerPulse) {
  enum class Then { poll, waitKey, pause };
  struct Step {
    std::string sent;
    Then then;
    int taken;  // snapshots taken after the step
    const char* what;
  };
  const std::string page = "\x1b[1;1H\x1b[0;1;33;40mPage\x1b[22;20HMore";
  const std::vector<Step> steps = {
      {"\x1b[2J\x1b[H" + page, Then::poll, 1, "a prompt's first poll"},
      {"", Then::poll, 1, "the next poll"},
      {"\x1b[0;1;37;40m\x1b[22;20HMore\x1b[24;79H", Then::poll, 1, "redrawn in white"},
      {"\x1b[0;30;40m\x1b[22;20HMore\x1b[24;79H", Then::poll, 1, "redrawn in black"},
      {"\x1b[10;1Hnew text", Then::poll, 2, "new text between polls"},
      {"\x1b[2", Then::poll, 2, "half a clear"},
      // Every character as at the poll before: only the clear makes this a prompt's first
      // poll (a page drawn again, say).
      {"J\x1b[H" + page + "\x1b[10;1Hnew text", Then::poll, 3, "the same screen after a clear"},
      {"", Then::waitKey, 4, "a waitKey"},
      {"", Then::waitKey, 5, "another waitKey on the same screen"},
      {"", Then::poll, 6, "the first poll after a waitKey"},
      {"", Then::pause, 6, "a pause"},
      {"", Then::poll, 7, "the first poll after a pause"},
      {"", Then::poll, 7, "the poll after it"},
  };
  TempDir directory;
  SnapshotRecorder recorder(directory.path());
  for (const Step& step : steps) {
    recorder.sent(step.sent);
    switch (step.then) {
      case Then::poll:
        recorder.keyPolled();
        break;
      case Then::waitKey:
        recorder.keyAwaited();
        break;
      case Then::pause:
        recorder.paused();
        break;
    }
    EXPECT_EQ(recorder.snapshotsTaken(), step.taken) << step.what;
  }
  EXPECT_EQ(recorder.failure(), "");
  EXPECT_TRUE(fs::exists(directory.path() / "007.png"));
  EXPECT_FALSE(fs::exists(directory.path() / "008.txt"));
  EXPECT_NE(readFile(directory.path() / "002.txt").find("new text"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
