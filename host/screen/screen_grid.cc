/*
 * Draws bytes into the canvas at its cursor and records which rows took a new value. Drawing and
 * clearing both end in setCell, which keeps changedRows in step with the cells but does not check
 * the position, so its callers clip first.
 */
#include "host/screen/screen_grid.h"

#include <algorithm>

#include "host/screen/cp437_text.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kFormFeed = 12;
// Far enough off any screen; text moves the cursor on no further, so it never overflows.
constexpr long kFarColumn = 1L << 30;

bool onGrid(long column, long row) {
  return column >= 1 && column <= ScreenGrid::kColumns && row >= 1 && row <= ScreenGrid::kRows;
}

}  // namespace

std::uint8_t shownCharacter(std::uint8_t byte, Charset charset) {
  // Tested before the control bytes: in UTF-8 a zero would otherwise be stored as itself and
  // compare unequal to a blank that looks the same.
  if (byte == 0) return charset == Charset::utf8 ? ' ' : '?';
  if (charset == Charset::cp437 && isControlByte(byte)) return '?';
  return byte;
}

void setCell(Canvas& canvas, int column, int row, Cell cell) {
  Cell& at = canvas.grid.at(column, row);
  // Redrawing what is already there leaves the row unmarked.
  if (at == cell) return;
  at = cell;
  canvas.changedRows |= rowBit(row);
}

void drawByte(Canvas& canvas, std::uint8_t byte, Charset charset) {
  if (onGrid(canvas.column, canvas.row)) {
    setCell(canvas, static_cast<int>(canvas.column), static_cast<int>(canvas.row),
            Cell{shownCharacter(byte, charset), canvas.attribute});
  }
  if (canvas.column < kFarColumn) ++canvas.column;
}

void drawText(Canvas& canvas, std::string_view text, Charset charset) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == kFormFeed) {
      // Bytes after the form feed go on from row 1, column 1, because this moves the cursor too.
      clearCanvas(canvas);
    } else {
      drawByte(canvas, byte, charset);
    }
  }
}

void clearToEndOfRow(Canvas& canvas) {
  if (canvas.row < 1 || canvas.row > ScreenGrid::kRows) return;
  const Cell blank = blankCell(canvas.attribute);
  const auto row = static_cast<int>(canvas.row);
  // A cursor left of the screen blanks the whole row; one past column 80 blanks nothing.
  for (long column = std::max(canvas.column, 1L); column <= ScreenGrid::kColumns; ++column) {
    setCell(canvas, static_cast<int>(column), row, blank);
  }
}

void clearCanvas(Canvas& canvas) {
  const Cell blank = blankCell(canvas.attribute);
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      setCell(canvas, column, row, blank);
    }
  }
  canvas.column = 1;
  canvas.row = 1;
  canvas.cleared = true;
}

}  // namespace vantrel
