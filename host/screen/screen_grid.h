// The caller's 80 x 25 screen as cells: a code page 437 character and a PC attribute each.
//
// The terminal host keeps two grids: the canvas, into which every host operation draws (what
// the plug-in has drawn), and the view of the caller's terminal (what it is known to show,
// host/screen/screen_update.h). Only the difference between them ever goes out.
//
// A cell holds what the caller's terminal shows for the byte drawn, so that two grids are
// the same exactly when two terminals look the same: in UTF-8 a control byte shows as its
// PC picture and stays itself (0x00 shows as a blank, ' '); in code page 437, where a
// terminal program would obey a control byte, it shows as '?'.
//
// Drawing follows the host operations: text at a position off the 80 x 25 screen is not
// drawn (the cursor still moves on, one column a byte), text running past column 80 is cut
// there; the form feed clears the screen and homes the cursor; clearing a row or the screen
// leaves blanks in the colour in force without blink (a terminal's erase keeps only the
// colours).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "host/screen/charset.h"

namespace vantrel {

struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  bool operator==(const Cell&) const = default;
};

struct ScreenGrid {
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  std::array<Cell, kColumns * kRows> cells{};

  // REQUIRES: 1 <= column <= kColumns, 1 <= row <= kRows.
  Cell& at(int column, int row) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& at(int column, int row) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  bool operator==(const ScreenGrid&) const = default;
};

// What the plug-in has drawn, where its cursor is and the colour in force.
struct Canvas {
  ScreenGrid grid;
  long column = 1;  // may lie off the screen
  long row = 1;
  std::uint8_t attribute = 0x07;
  // The rows in which a cell took a new value, a bit each (row 1 the lowest); the host clears
  // them when it sends the canvas, so only those rows are compared with the terminal's.
  std::uint32_t changedRows = 0;
  // Set by a form feed; the host clears it (snapshots start afresh at a cleared screen).
  bool cleared = false;
};

// The character a cell holds when `byte` is drawn in `charset`.
std::uint8_t shownCharacter(std::uint8_t byte, Charset charset);

// The bit of `row` in Canvas::changedRows, and every row's.
constexpr std::uint32_t rowBit(int row) {
  return std::uint32_t{1} << (row - 1);
}
inline constexpr std::uint32_t kAllRows = (std::uint32_t{1} << ScreenGrid::kRows) - 1;

// The blank that an erase leaves in `attribute`.
constexpr Cell blankCell(std::uint8_t attribute) {
  return Cell{' ', static_cast<std::uint8_t>(attribute & 0x7F)};
}

// The host operations on a canvas. Text is code page 437.
void drawText(Canvas& canvas, std::string_view text, Charset charset);  // form feed clears
void drawByte(Canvas& canvas, std::uint8_t byte, Charset charset);      // form feed drawn
void clearToEndOfRow(Canvas& canvas);
void clearCanvas(Canvas& canvas);  // and homes the cursor
// Puts `cell` at a place on the screen, noting a change.
void setCell(Canvas& canvas, int column, int row, Cell cell);

}  // namespace vantrel
