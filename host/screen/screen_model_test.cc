/*
 * Drives ScreenModel from outside: escape sequences and text go in through feed, and the tests
 * compare the cells, text and revision read back. Two helpers spell a PC attribute as SGR in the
 * two forms hosts use, so both must lead to the same cell. Each test builds its own models, but
 * feeds within a test add up: later expectations rest on the cursor and colours that earlier ones
 * left.
 */
#include "host/screen/screen_model.h"

#include <gtest/gtest.h>

#include <string>

#include "host/screen/pc_colours.h"

namespace vantrel {
namespace {

// The classic SGR for a PC attribute: bright as bold, blink, 30-37 and 40-47.
std::string classicSgr(std::uint8_t attribute) {
  // The leading 0 drops what the previous cell set; without it the bold of 0x0F would carry over
  // into 0x10.
  std::string sgr = "\x1b[0;";
  if (attribute & 0x08) sgr += "1;";
  if (attribute & 0x80) sgr += "5;";
  // Each colour must come back as one digit, 0 to 7, even though the shifted value still holds the
  // blink bit. Bright red on blue, 0x1C, gives "0;1;31;44".
  return sgr + "3" + std::to_string(ansiColourOf(attribute)) + ";4" +
         std::to_string(ansiColourOf(attribute >> 4)) + "m";
}

// The same with 90-97 for the bright foregrounds, as many terminals are sent them.
std::string brightCodeSgr(std::uint8_t attribute) {
  std::string sgr = "\x1b[0;";
  if (attribute & 0x80) sgr += "5;";
  // No bold is sent here, so brightness has to come from the colour code alone: 0x1C gives
  // "0;91;44".
  sgr += (attribute & 0x08) ? "9" : "3";
  return sgr + std::to_string(ansiColourOf(attribute)) + ";4" +
         std::to_string(ansiColourOf(attribute >> 4)) + "m";
}

TEST(ScreenModelTest, EveryPcAttributeReadsBackFromEitherKindOfSgr) {
  for (auto* sgr : {classicSgr, brightCodeSgr}) {
    ScreenModel screen;
    for (int attribute = 0; attribute < 256; ++attribute) {
      int column = attribute % 80 + 1;
      int row = attribute / 80 + 1;
      screen.feed("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H" +
                  sgr(static_cast<std::uint8_t>(attribute)) + "A");
    }
    // Read only after all the writes, so a write that disturbs an earlier cell shows up too.
    for (int attribute = 0; attribute < 256; ++attribute) {
      ScreenCell cell = screen.cell(attribute % 80 + 1, attribute / 80 + 1);
      EXPECT_EQ(cell.attribute(), attribute) << "attribute " << attribute;
      EXPECT_EQ(cell.blink, (attribute & 0x80) != 0);
    }
  }
}

TEST(ScreenModelTest, DefaultColoursAreLightGreyOnBlackAndBoldMakesThemWhite) {
  ScreenModel screen;
  screen.feed("a\x1b[1mb\x1b[0m\x1b[7mc");
  EXPECT_EQ(screen.cell(1, 1).attribute(), 0x07);
  EXPECT_EQ(screen.cell(2, 1).attribute(), 0x0F);
  EXPECT_EQ(screen.cell(3, 1).attribute(), 0x70);  // reverse video
  EXPECT_EQ(screen.cell(4, 1).attribute(), 0x07);  // never written
  EXPECT_EQ(screen.cell(4, 1).character, U' ');
}

TEST(ScreenModelTest, TheLastColumnWaitsForTheNextCharacterUnlessWrapIsOff) {
  const std::string fullRow(80, 'x');
  ScreenModel deferred;
  deferred.feed(fullRow + "\r\ny");  // the line end after 80 columns makes no empty row
  EXPECT_EQ(deferred.rowText(1), fullRow);
  EXPECT_EQ(deferred.cell(1, 2).character, U'y');
  deferred.feed("\x1b[3;1H" + fullRow + "z");  // the 81st character wraps
  EXPECT_EQ(deferred.cell(1, 4).character, U'z');

  ScreenModel noWrap;
  // With wrap off the 81st character overwrites column 80, and row 2 stays blank.
  noWrap.feed("\x1b[?7l" + fullRow + "z");
  EXPECT_EQ(noWrap.cell(80, 1).character, U'z');
  EXPECT_EQ(noWrap.cell(1, 2).character, U' ');
}

TEST(ScreenModelTest, Cp437ComesInAsUtf8OrAsBytesAndReadsBackAsBoth) {
  const std::string bytes = "\xB3\xDB\xF0\xF9\xFA\x81\xE1\xFF";
  const std::u32string unicode = U"\u2502\u2588\u2261\u2219\u00B7\u00FC\u00DF\u00A0";
  ScreenModel fromUtf8;
  fromUtf8.feed("\u2502\u2588\u2261\u2219\u00B7\u00FC\u00DF\u00A0\u20AC");
  ScreenModel fromBytes(Charset::cp437);
  fromBytes.feed(bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    int column = static_cast<int>(i) + 1;
    for (ScreenModel* screen : {&fromUtf8, &fromBytes}) {
      EXPECT_EQ(screen->cell(column, 1).character, unicode[i]) << "column " << column;
      EXPECT_EQ(screen->cell(column, 1).cp437, static_cast<std::uint8_t>(bytes[i]));
    }
  }
  // A character code page 437 does not have.
  EXPECT_EQ(fromUtf8.cell(9, 1).character, U'\u20AC');
  EXPECT_EQ(fromUtf8.cell(9, 1).cp437, '?');
  // The pictures that a PC shows for control bytes stand for those bytes.
  fromUtf8.feed("\u2665\u2302");
  // The nine characters before left the cursor in column 10.
  EXPECT_EQ(fromUtf8.cell(10, 1).cp437, 0x03);
  EXPECT_EQ(fromUtf8.cell(11, 1).cp437, 0x7F);
  EXPECT_EQ(fromUtf8.textAt(1, 1, 3), "\u2502\u2588\u2261");
}

TEST(ScreenModelTest, RevisionMovesWithCellsNotWithTheCursor) {
  ScreenModel screen;
  // Taken after construction, whose reset may already have counted changes.
  std::uint64_t start = screen.revision();
  screen.feed("\x1b[5;5H\x1b[0;31m");
  EXPECT_EQ(screen.revision(), start);
  screen.feed("x");
  EXPECT_GT(screen.revision(), start);
}

}  // namespace
}  // namespace vantrel
