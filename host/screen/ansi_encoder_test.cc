/*
 * Tests the encoder in two ways: by comparing the exact bytes it sends, and by feeding them to a
 * ScreenModel and looking at the resulting cells, cursor and scrolling. The byte tests pin down
 * how little is sent, the model tests what the caller would see. Output gathers in the encoder
 * until takeOutput(), so each test chooses when to take it, and bytes taken without being fed
 * never reach the model.
 */
#include "host/screen/ansi_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/screen/screen_model.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

class AnsiEncoderTest : public ::testing::Test {
 protected:
  // The bytes of start() stay in the buffer, so the first output taken in a test begins with them.
  AnsiEncoderTest() { encoder.start(); }

  // Sends what the encoder has to the terminal.
  void show() { screen.feed(encoder.takeOutput()); }
  void print(std::int16_t column, std::int16_t row, std::string_view text) {
    encoder.gotoXY(column, row);
    encoder.printText(text);
  }
  // What is sent for `text` after the output so far has gone.
  std::string bytesFor(std::string_view text) {
    // Drops what was pending, including the move to the plug-in's cursor, so that the result holds
    // only what `text` causes. Call show() first if the screen must stay in step.
    encoder.takeOutput();
    encoder.printText(text);
    return encoder.takeOutput();
  }
  std::vector<std::string> blankRows() { return std::vector<std::string>(25); }

  AnsiEncoder encoder{Charset::utf8};
  ScreenModel screen;
};

TEST_F(AnsiEncoderTest, EveryColourChangeShowsTheNewAttribute) {
  // Every pair of attributes, one after the other, so that each way of sending only what
  // changed is covered.
  int cellIndex = 0;
  for (int from = 0; from < 256; ++from) {
    // Five partners for each start: itself, a scattered one, the complement, and those with only
    // the bright or only the blink bit flipped. For 0x07 they are 0x07, 0x34, 0xF8, 0x0F and 0x87.
    for (int to : {from, (from * 7 + 3) % 256, 255 - from, from ^ 0x08, from ^ 0x80}) {
      for (int attribute : {from, to}) {
        // Walks the cells row by row: index 80 is column 1 of row 2, and index 2000 is the top
        // left again, so later cells overwrite earlier ones.
        int column = cellIndex % 80 + 1;
        int row = cellIndex / 80 % 25 + 1;
        ++cellIndex;
        encoder.setColor(static_cast<std::uint8_t>(attribute));
        print(static_cast<std::int16_t>(column), static_cast<std::int16_t>(row), "X");
        show();
        ASSERT_EQ(screen.cell(column, row).attribute(), attribute)
            << "from 0x" << std::hex << from << " to 0x" << to;
      }
    }
  }
}

TEST_F(AnsiEncoderTest, SendsOnlyWhatChanged) {
  struct Case {
    int from;  // -1: just after start()
    std::uint8_t to;
    std::string sent;
  };
  // The PC and SGR number colours differently: in 0x1F the background 1 is blue, which SGR calls
  // 4, hence 44; in 0x84 the foreground 4 is red, hence 31.
  const std::vector<Case> cases = {
      {-1, 0x07, "\x1b[0;37;40m"},
      {-1, 0x1F, "\x1b[0;1;37;97;44m"},
      {-1, 0x84, "\x1b[0;5;31;40m"},
      {0x07, 0x07, ""},
      {0x07, 0x0F, "\x1b[1;37;97m"},
      {0x0F, 0x0B, "\x1b[36;96m"},
      {0x0E, 0x1E, "\x1b[44m"},
      {0x07, 0x87, "\x1b[5m"},
      {0x03, 0x01, "\x1b[34m"},
      {0x0F, 0x07, "\x1b[0;37;40m"},  // bright off: the whole colour again
      {0x87, 0x07, "\x1b[0;37;40m"},  // blink off too
      {0x70, 0x00, "\x1b[40m"},
  };
  for (const Case& c : cases) {
    AnsiEncoder fresh(Charset::utf8);
    fresh.start();
    if (c.from >= 0) {
      fresh.setColor(static_cast<std::uint8_t>(c.from));
      // A colour is sent only with something drawn, so without this letter the terminal would
      // never have had `from`.
      fresh.printText("a");
    }
    // Also sends the cursor's position, so that "b" needs no move and the colour is all that can
    // precede it.
    fresh.takeOutput();
    fresh.setColor(0x4E);  // set but never used: nothing is sent for it
    fresh.setColor(c.to);
    fresh.printText("b");
    EXPECT_EQ(fresh.takeOutput(), c.sent + "b") << "from " << c.from << " to " << int{c.to};
  }
}

TEST_F(AnsiEncoderTest, CursorMovesOnlyWhereSomethingIsDrawnAndRestsWhereItWasLeft) {
  encoder.setColor(0x1F);
  std::string title(80, 'T');
  // A different last letter shows that column 80 was drawn, and drawn straight after column 79.
  title[79] = 'E';
  // Each gotoXY names the cell the terminal's cursor has already reached by drawing the letter
  // before, so no move is sent for it.
  for (int k = 0; k < 80; ++k) print(static_cast<std::int16_t>(1 + k), 1, title.substr(k, 1));
  encoder.gotoXY(79, 24);
  std::string sent = encoder.takeOutput();
  screen.feed(sent);
  EXPECT_EQ(test::shownRow(screen, 1), title);
  EXPECT_EQ(screen.cell(80, 1).attribute(), 0x1F);
  EXPECT_EQ(screen.scrolledLines(), 0);
  EXPECT_EQ(screen.cursor(), (std::pair{79, 24}));
  // One move home for the whole title (the cursor follows the text), one to park it.
  EXPECT_EQ(sent.find("\x1b[H"), sent.rfind("\x1b[H"));
  EXPECT_TRUE(sent.ends_with("TE\x1b[24;79H")) << sent;
  EXPECT_FALSE(encoder.hasOutput());
  EXPECT_EQ(encoder.takeOutput(), "");
}

TEST_F(AnsiEncoderTest, TheLastCellNeverScrolls) {
  print(1, 24, "row 24");
  // X fills the last cell. Y, Z and the '!' below fall on columns 81 to 83 and are dropped, though
  // each still moves the plug-in's cursor on.
  print(80, 25, "XYZ");
  encoder.putChar('!');
  show();
  EXPECT_EQ(screen.textAt(80, 25, 1), "X");
  EXPECT_EQ(test::shownRow(screen, 24), "row 24");
  EXPECT_EQ(screen.scrolledLines(), 0);
}

TEST_F(AnsiEncoderTest, WhatFallsOffTheScreenIsDropped) {
  struct Case {
    std::int16_t column, row;
    std::string text;
    int shownRow;           // 0: nothing on the screen
    std::string shownText;  // that row as the terminal shows it
  };
  // Bytes left of the screen use up columns: from column -2, "abc" falls on -2, -1 and 0, and "d"
  // lands on 1. From 78, only three of six letters fit. The extremes of int16_t check that the
  // position does not wrap round into the screen.
  const std::vector<Case> cases = {
      {1, 0, "wipe row zero", 0, ""},
      {1, 26, "below the screen", 0, ""},
      {1, -5, "above", 0, ""},
      {81, 5, "right of it", 0, ""},
      {0, 5, "abc", 5, "bc"},
      {-2, 5, "abcd", 5, "d"},
      {78, 5, "abcdef", 5, std::string(77, ' ') + "abc"},
      {-32768, -32768, "far", 0, ""},
      {32767, 32767, "far", 0, ""},
      {32767, 3, "far", 0, ""},
  };
  for (const Case& c : cases) {
    AnsiEncoder fresh(Charset::utf8);
    ScreenModel terminal;
    fresh.start();
    fresh.gotoXY(c.column, c.row);
    fresh.printText(c.text);
    // Starts where the text left the cursor, so it must not erase what was drawn: after "bc" it
    // clears from column 3, and after "abcdef" the cursor is at 84, where it does nothing.
    fresh.clearToEol();
    terminal.feed(fresh.takeOutput());
    std::vector<std::string> expected = blankRows();
    if (c.shownRow > 0) expected[c.shownRow - 1] = c.shownText;
    EXPECT_EQ(test::shownRows(terminal), expected) << c.column << "," << c.row;
    EXPECT_EQ(terminal.scrolledLines(), 0);
  }
}

TEST_F(AnsiEncoderTest, ClearToEolClearsTheRestOfTheRowInTheCurrentBackground) {
  for (int row : {4, 5, 6}) print(1, static_cast<std::int16_t>(row), std::string(80, 'x'));
  // Set after the rows are filled, so the letters keep 0x07 and only cleared cells take background
  // 1.
  encoder.setColor(0x1E);
  encoder.gotoXY(40, 5);
  encoder.clearToEol();
  encoder.gotoXY(0, 6);  // from before the first column: the whole row
  encoder.clearToEol();
  encoder.gotoXY(81, 4);  // after the last: nothing
  encoder.clearToEol();
  encoder.gotoXY(1, 0);
  encoder.clearToEol();
  show();
  EXPECT_EQ(test::shownRow(screen, 4), std::string(80, 'x'));
  EXPECT_EQ(test::shownRow(screen, 5), std::string(39, 'x'));
  EXPECT_EQ(test::shownRow(screen, 6), "");
  EXPECT_EQ(screen.cell(40, 5).background, 1);  // blue
  EXPECT_EQ(screen.cell(80, 5).background, 1);
  EXPECT_EQ(screen.cell(1, 6).background, 1);
  EXPECT_EQ(screen.cell(39, 5).attribute(), 0x07);
}

TEST_F(AnsiEncoderTest, FormFeedClearsTheScreenAndHomesTheCursor) {
  print(10, 10, "old text");
  encoder.setColor(0x07);
  // "before" is drawn and then wiped; "after" starts at the home position, not at row 3, and its
  // five letters leave the cursor in column 6.
  print(5, 3, "before\fafter");
  show();
  std::vector<std::string> expected = blankRows();
  expected[0] = "after";
  EXPECT_EQ(test::shownRows(screen), expected);
  EXPECT_EQ(screen.cell(40, 12).attribute(), 0x07);
  EXPECT_EQ(screen.cursor(), (std::pair{6, 1}));
  EXPECT_NE(bytesFor("\f").find("\x1b[2J\x1b[H"), std::string::npos);
}

TEST_F(AnsiEncoderTest, ControlBytesAreDrawnNeverObeyed) {
  print(1, 2, "line two");
  // The length is given because the text ends in a zero byte, which would otherwise end the string
  // early.
  print(10, 3, std::string("a\r\n\b\t\x1b[2Jb\x7f\x07\x00", 13));
  encoder.putChar(12);  // putChar shows the byte; only printText clears on a form feed
  show();
  EXPECT_EQ(test::shownRow(screen, 2), "line two");
  EXPECT_EQ(screen.textAt(10, 3, 14), "a\u266A\u25D9\u25D8\u25CB\u2190[2Jb\u2302\u2022 \u2640");
  // Fourteen bytes from column 10, the one from putChar included, each took exactly one column.
  EXPECT_EQ(screen.cursor(), (std::pair{24, 3}));
  EXPECT_EQ(screen.scrolledLines(), 0);
}

TEST_F(AnsiEncoderTest, CodePage437ShowsAsUnicode) {
  print(1, 1, "\xF0\xF9\xFA\xDB\xB3\xC9\xCD\xBB\xB0\xB1\xB2\x84\xE1\x10\x11");
  show();
  EXPECT_EQ(test::shownRow(screen, 1),
            "\u2261\u2219\u00B7\u2588\u2502\u2554\u2550\u2557\u2591\u2592\u2593"
            "\u00E4\u00DF\u25BA\u25C4");
}

TEST(AnsiEncoderCp437Test, SendsTheBytesUnchangedButNeverAControl) {
  AnsiEncoder encoder(Charset::cp437);
  encoder.setColor(0x07);
  // Gets the colour and the first cursor move out of the way, so that the next output is glyphs
  // alone.
  encoder.printText(" ");
  encoder.takeOutput();
  encoder.printText(
      "\xDB\xF0"
      "A\x10\x1b\r");
  EXPECT_EQ(encoder.takeOutput(),
            "\xDB\xF0"
            "A???");
  // Unlike printed text, a screen file keeps its carriage return, line feed and 0x03, and nothing
  // from 0x1A on is sent. The final move goes to column 8: one space and six bytes were printed
  // from column 1, and the art does not move the plug-in's cursor.
  encoder.screenFile("\x1b[1;1H\xDB\r\n\x03\x1a\xFF");
  // Then the modes the encoder relies on, whatever the art switched.
  EXPECT_EQ(encoder.takeOutput(),
            "\x1b[1;1H\xDB\r\n\x03"
            "\x1b[4l\x1b[?69l\x1b[r\x1b[?6l\x1b[?7l\x1b[?5l\x1b[1;8H");
}

TEST_F(AnsiEncoderTest, ScreenFilesGoOutAsTheyStandUpToTheEndOfFileMark) {
  print(1, 20, "kept");
  encoder.setColor(0x0B);
  encoder.gotoXY(5, 5);
  // The literal is split after \x1a because a hex escape takes in every hex digit that follows,
  // and "after" begins with one.
  encoder.screenFile(
      "\x1b[2;3H\x1b[1;33mHi\r\n\x03\xDB\x1b]0;title\x07!\x1b[12\x05z\x1a"
      "after the mark");
  show();
  EXPECT_EQ(screen.textAt(3, 2, 2), "Hi");
  EXPECT_EQ(screen.cell(3, 2).foreground, 14);  // bold yellow: the PC's bright yellow
  // Escapes that are not CSI, and a broken one, are dropped; the rest is drawn.
  EXPECT_EQ(test::shownRow(screen, 3), "\u2665\u25880;title\u2022!\u2663z");
  EXPECT_EQ(test::shownRow(screen, 20), "kept");
  // The plug-in's cursor and colour are as they were, and are sent in full.
  EXPECT_EQ(screen.cursor(), (std::pair{5, 5}));
  std::string after = bytesFor("c");
  // No cursor move here: show() has already sent it. The colour goes out whole because the art
  // left it unknown.
  EXPECT_EQ(after, "\x1b[0;1;36;96;40mc");
  // bytesFor took these bytes from the encoder, so show() would no longer find them.
  screen.feed(after);
  EXPECT_EQ(screen.cell(5, 5).attribute(), 0x0B);
}

TEST(AnsiEncoderSmallTerminalTest, DrawsOnlyThePartThatFits) {
  AnsiEncoder encoder(Charset::utf8);
  ScreenModel terminal(Charset::utf8, 60, 20);
  encoder.start();
  // Must match the model's size, or the encoder would draw in columns and rows that the terminal
  // lacks.
  encoder.setScreenSize(60, 20);
  encoder.gotoXY(1, 1);
  // The bar is at column 60, the last one visible; the stars would begin at 61 and are dropped.
  encoder.printText(std::string(59, '-') + "|" + std::string(20, '*'));
  encoder.gotoXY(1, 22);
  encoder.printText("prompt below the terminal");
  encoder.gotoXY(55, 20);
  // Columns 55 to 60 take "012345"; the other four digits are cut.
  encoder.printText("0123456789");
  encoder.gotoXY(70, 10);
  // The row is visible but column 70 is not, so nothing is cleared.
  encoder.clearToEol();
  // Off the visible part, so the output ends without a cursor move.
  encoder.gotoXY(79, 24);
  terminal.feed(encoder.takeOutput());
  EXPECT_EQ(test::shownRow(terminal, 1), std::string(59, '-') + "|");
  EXPECT_EQ(test::shownRow(terminal, 20), std::string(54, ' ') + "012345");
  EXPECT_EQ(terminal.scrolledLines(), 0);
}

TEST(AnsiEncoderStartTest, StartAndFinishSetAndRestoreTheTerminal) {
  AnsiEncoder encoder(Charset::utf8);
  encoder.start();
  EXPECT_EQ(encoder.takeOutput(), "\x1b[?7l\x1b[0m\x1b[H");  // the cursor starts at home
  // A position off the screen adds no cursor move, so the restoring sequence comes out alone.
  encoder.gotoXY(0, 0);
  encoder.finish();
  EXPECT_EQ(encoder.takeOutput(), "\x1b[0m\x1b[?7h\x1b[?25h");
}

}  // namespace
}  // namespace vantrel
