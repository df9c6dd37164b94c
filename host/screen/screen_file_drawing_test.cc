// Screen files drawn into the canvas: what the art draws lands in the cells, and nothing it
// switches outlives it.
#include "host/screen/screen_file_drawing.h"

#include <gtest/gtest.h>

#include "host/screen/screen_model.h"
#include "host/screen/screen_update.h"

namespace vantrel {
namespace {

// Gives the raw code page 437 bytes of the cells, not UTF-8. The last column read, column + length
// - 1, must not pass 80, because at() does not check its range.
std::string rowText(const Canvas& canvas, int row, int column = 1, int length = 80) {
  std::string text;
  for (int c = column; c < column + length; ++c) {
    text += static_cast<char>(canvas.grid.at(c, row).character);
  }
  return text;
}

TEST(ScreenFileDrawingTest, TheArtDrawsOverTheCanvasFromThePlugInsCursorAndColour) {
  Canvas canvas;
  canvas.attribute = 0x1F;
  drawText(canvas, "\f", Charset::utf8);
  drawText(canvas, "kept", Charset::utf8);
  canvas.column = 1;
  canvas.row = 3;
  // Starting from 0x1F, "1;31" makes the foreground bright red (PC colour 4 plus 8, so C) and
  // leaves the blue background: 0x1C from column 4 on. After the X at column 70, "42" changes the
  // background to green, so the erase to the end of the row leaves 0x2C.
  drawScreenFile(canvas, "art\x1b[1;31mred\r\n\x1b[5;70HX\x1b[42m\x1b[K", Charset::utf8);
  EXPECT_EQ(rowText(canvas, 1, 1, 4), "kept");
  EXPECT_EQ(canvas.grid.at(1, 1).attribute, 0x1F);
  EXPECT_EQ(rowText(canvas, 3, 1, 6), "artred");
  EXPECT_EQ(canvas.grid.at(1, 3).attribute, 0x1F) << "the art starts in the colour in force";
  EXPECT_EQ(canvas.grid.at(4, 3).attribute, 0x1C);
  EXPECT_EQ(canvas.grid.at(70, 5), (Cell{'X', 0x1C}));
  EXPECT_EQ(canvas.grid.at(71, 5), (Cell{' ', 0x2C})) << "erased in the art's colour";
  EXPECT_EQ(canvas.column, 1);
  EXPECT_EQ(canvas.row, 3);
  EXPECT_EQ(canvas.attribute, 0x1F) << "the plug-in's cursor and colour are its own";
  EXPECT_NE(canvas.changedRows, 0u);
}

// An empty file makes the drawing a pure round trip: the canvas is loaded into the emulator and
// read back, and no cell may differ.
TEST(ScreenFileDrawingTest, EveryCharacterTheCanvasHoldsSurvivesTheArt) {
  for (Charset charset : {Charset::utf8, Charset::cp437}) {
    Canvas canvas;
    for (int byte = 0; byte < 256; ++byte) {
      // Each byte value serves as character and attribute at once. Byte 0 lands at column 1 of row
      // 1 and byte 255 at column 16 of row 4, as 255 is 3 x 80 + 15.
      canvas.attribute = static_cast<std::uint8_t>(byte);
      canvas.column = 1 + byte % 80;
      canvas.row = 1 + byte / 80;
      drawByte(canvas, static_cast<std::uint8_t>(byte), charset);
    }
    const ScreenGrid before = canvas.grid;
    // Drops the marks left by the setup, so that the last check sees only rows the round trip
    // changed.
    canvas.changedRows = 0;
    drawScreenFile(canvas, "", charset);
    EXPECT_EQ(canvas.grid, before);
    EXPECT_EQ(canvas.changedRows, 0u);
  }
}

TEST(ScreenFileDrawingTest, ModesRegionsAndQueriesOfTheArtStayInTheArt) {
  // Insert mode, a scroll region with positions from its top, margins, wrap on, queries, a
  // repeat with nothing before: afterwards the plug-in draws where it means to.
  const std::string art =
      "\x1b[5b\x1b[4h\x1b[10;15r\x1b[?6h\x1b[?69h\x1b[20;40s\x1b[?7h\x1b[6n\x1b[c"
      "\x1b[2;1Hin region";
  Canvas canvas;
  drawScreenFile(canvas, art, Charset::utf8);
  // With origin mode on, positions count from the region's corner: row 2 of a region starting at
  // row 10 is row 11, and column 1 with a left margin of 20 is column 20.
  EXPECT_EQ(rowText(canvas, 11, 20, 9), "in region");
  canvas.column = 79;
  canvas.row = 25;
  drawText(canvas, "XY", Charset::utf8);
  // A new view and a new emulator share no state with the art, so the bytes sent must rebuild the
  // screen by themselves.
  TerminalView view;
  std::string sent = "\x1b[?7l";
  encodeUpdate(view, canvas.grid, 1, 1, Charset::utf8, sent);
  ScreenModel terminal;
  terminal.feed(sent);
  EXPECT_EQ(terminal.textAt(20, 11, 9), "in region");
  EXPECT_EQ(terminal.textAt(79, 25, 2), "XY");
}

TEST(ScreenFileDrawingTest, ArtBelowTheLastRowScrollsTheScreenOfTwentyFiveRows) {
  std::string art;
  for (int line = 1; line <= 30; ++line) art += "line " + std::to_string(line) + "\r\n";
  Canvas canvas;
  drawScreenFile(canvas, art, Charset::cp437);
  EXPECT_EQ(rowText(canvas, 1, 1, 7), "line 7 ");
  EXPECT_EQ(rowText(canvas, 24, 1, 7), "line 30");
  EXPECT_EQ(rowText(canvas, 25, 1, 7), "       ");
}

TEST(ScreenGridTest, DrawingClipsToTheScreenAndShowsControlBytesAsTheCharsetDoes) {
  Canvas canvas;
  canvas.column = 78;
  canvas.row = 2;
  drawText(canvas, "abcde", Charset::utf8);
  EXPECT_EQ(rowText(canvas, 2, 78, 3), "abc");
  EXPECT_EQ(canvas.column, 83) << "the cursor moves on past the edge";
  canvas.column = 1;
  canvas.row = 0;
  // Row 0 would give a cell index of -80, so nothing may be stored here.
  drawText(canvas, "row zero", Charset::utf8);
  canvas.row = 26;
  drawText(canvas, "row 26", Charset::utf8);
  canvas.column = -3;
  canvas.row = 3;
  // The digits 1 to 4 fall on columns -3 to 0 and are lost; 5 is the first to land, on column 1.
  drawText(canvas, "1234567", Charset::utf8);
  EXPECT_EQ(rowText(canvas, 3, 1, 4), "567 ");

  for (auto [charset, shown] : {std::pair{Charset::utf8, std::string("\x03\x1b \x7F")},
                                std::pair{Charset::cp437, std::string("????")}}) {
    canvas.column = 1;
    canvas.row = 4;
    // The length is given because the zero byte would otherwise end the string after two
    // characters.
    drawText(canvas, std::string("\x03\x1b\0\x7F", 4), charset);
    EXPECT_EQ(rowText(canvas, 4, 1, 4), shown);
  }

  canvas.attribute = 0x9E;
  canvas.column = 70;
  canvas.row = 4;
  clearToEndOfRow(canvas);
  EXPECT_EQ(canvas.grid.at(80, 4), (Cell{' ', 0x1E})) << "an erase keeps no blink";
  drawText(canvas, "\f", Charset::utf8);
  EXPECT_EQ(canvas.grid, ScreenGrid{[] {
              ScreenGrid blank;
              blank.cells.fill(blankCell(0x9E));
              return blank;
            }()});
  EXPECT_EQ(canvas.column, 1);
  EXPECT_TRUE(canvas.cleared);
}

}  // namespace
}  // namespace vantrel
