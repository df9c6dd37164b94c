#include "host/screen/screen_update.h"

#include <algorithm>
#include <array>
#include <vector>

#include "host/screen/cp437_text.h"
#include "host/screen/sgr_colour.h"

namespace vantrel {
namespace {

constexpr std::string_view kEraseToEndOfRow = "\x1b[K";
constexpr std::string_view kEraseScreen = "\x1b[2J";

// Writing this many unchanged cells again is never shorter than a move ("ESC [ n C").
constexpr int kMostCellsRewritten = 4;
// A difference no longer than this is never worth a clear of the screen and its redraw.
constexpr std::size_t kSmallDifference = 160;
// Erasing to the end of a row is tried from at most this many places in it.
constexpr int kMostErasePlaces = 8;

// Terminals differ in what an erase keeps of the colour in force: some the background, some
// the foreground too, some nothing (their own default colours). Only blanks in the plain
// colours, light grey or black on black, look the same on all of them; any other blank is
// written as a space.
bool erasesTo(const Cell& cell) {
  return cell.character == ' ' && (cell.attribute == 0x07 || cell.attribute == 0x00);
}

// Only what differs; neither bright nor blink is turned off. The bright colour's parameter
// is always the last foreground one, so the terminals that know it show it.
std::string changedParameters(std::uint8_t from, std::uint8_t to) {
  std::string parameters;
  if (isBright(to) && !isBright(from)) addParameter(parameters, 1);
  if (blinks(to) && !blinks(from)) addParameter(parameters, 5);
  if (foreground(to) != foreground(from)) {
    addParameter(parameters, 30 + ansiColourOf(foreground(to)));
    if (isBright(to)) addParameter(parameters, 90 + ansiColourOf(foreground(to)));
  } else if (isBright(to) && !isBright(from)) {
    addParameter(parameters, 90 + ansiColourOf(foreground(to)));
  }
  if (background(to) != background(from)) {
    addParameter(parameters, 40 + ansiColourOf(background(to)));
  }
  return parameters;
}

std::string absoluteMove(Position to) {
  std::string move = "\x1b[";
  if (to.column != 1 || to.row != 1) {
    move += std::to_string(to.row);
    if (to.column != 1) {
      move += ';';
      move += std::to_string(to.column);
    }
  }
  move += 'H';
  return move;
}

std::string repeated(std::string_view sequence, int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += sequence;
  return bytes;
}

std::string countedSequence(int count, char final) {
  std::string bytes = "\x1b[";
  if (count != 1) bytes += std::to_string(count);
  bytes += final;
  return bytes;
}

std::string horizontalMove(int from, int to) {
  if (from == to) return "";
  if (to < from) {
    std::string back = from - to <= 3 ? repeated("\b", from - to) : countedSequence(from - to, 'D');
    return to == 1 && back.size() > 1 ? "\r" : back;
  }
  return countedSequence(to - from, 'C');
}

std::string verticalMove(int from, int to) {
  if (from == to) return "";
  return to < from ? countedSequence(from - to, 'A') : countedSequence(to - from, 'B');
}

// The terminal as the bytes written so far leave it, and those bytes.
struct Writer {
  const TerminalView* view;
  Charset charset;
  std::optional<std::uint8_t> attribute;
  std::optional<Position> cursor;
  std::string out;

  void setColour(std::uint8_t to) {
    if (attribute == to) return;
    std::string parameters = colourParameters(attribute, to);
    if (!parameters.empty()) out += "\x1b[" + parameters + "m";
    attribute = to;
  }
  // Writes `cell` where the cursor is.
  void write(const Cell& cell) {
    setColour(cell.attribute);
    out += cellGlyph(cell.character, charset);
    // Without automatic wrap a terminal keeps its cursor in the last column, or marks a
    // pending wrap there; either way where the next byte would go is not known.
    if (cursor->column < view->columns) {
      ++cursor->column;
    } else {
      cursor.reset();
    }
  }
  // Moves to `to` on `row`, whose cells the terminal shows as `shown`: by a cursor move, or by
  // writing the cells in between again when that is shorter.
  void moveTo(Position to, const std::array<Cell, ScreenGrid::kColumns>& shown) {
    if (cursor == to) return;
    std::string move = cursorMove(cursor, to);
    if (cursor && cursor->row == to.row && cursor->column < to.column &&
        to.column - cursor->column <= kMostCellsRewritten) {
      Writer rewrite{view, charset, attribute, cursor, ""};
      for (int column = cursor->column; column < to.column; ++column) {
        rewrite.write(shown[column - 1]);
      }
      if (rewrite.out.size() < move.size()) {
        out += rewrite.out;
        attribute = rewrite.attribute;
        cursor = rewrite.cursor;
        return;
      }
    }
    out += move;
    cursor = to;
  }
};

using Row = std::array<Cell, ScreenGrid::kColumns>;

Row rowOf(const ScreenGrid& grid, int row) {
  Row cells;
  std::copy_n(grid.cells.begin() + (row - 1) * ScreenGrid::kColumns, ScreenGrid::kColumns,
              cells.begin());
  return cells;
}

// Writes row `row` from `shown` to `wanted`, erasing its end from `eraseFrom` on when given.
void writeRow(Writer& writer, int row, Row shown, const Row& wanted, std::optional<int> eraseFrom) {
  const int columns = writer.view->columns;
  for (int column = 1; column <= columns; ++column) {
    const Cell& cell = wanted[column - 1];
    if (eraseFrom == column) {
      writer.moveTo({column, row}, shown);
      writer.setColour(cell.attribute);
      writer.out += kEraseToEndOfRow;
      for (int c = column; c <= columns; ++c) shown[c - 1] = blankCell(cell.attribute);
    }
    if (shown[column - 1] == cell) continue;
    writer.moveTo({column, row}, shown);
    writer.write(cell);
    shown[column - 1] = cell;
  }
}

// Writes the visible part of `row` as cheaply as it can.
void updateRow(Writer& writer, int row, const Row& shown, const Row& wanted) {
  const int columns = writer.view->columns;
  int first = 1;
  while (first <= columns && shown[first - 1] == wanted[first - 1]) ++first;
  if (first > columns) return;
  // Where an erase to the end of the row may start: the first changed blank of each run of
  // blanks of one colour.
  std::vector<int> erasePlaces;
  for (int column = first; column <= columns && erasePlaces.size() < kMostErasePlaces; ++column) {
    const Cell& cell = wanted[column - 1];
    const bool erasable = erasesTo(cell);
    const bool startsRun =
        column == first || wanted[column - 2] != cell || shown[column - 2] == wanted[column - 2];
    if (erasable && startsRun && shown[column - 1] != cell) erasePlaces.push_back(column);
  }
  const Writer start{writer.view, writer.charset, writer.attribute, writer.cursor, ""};
  Writer best = start;
  writeRow(best, row, shown, wanted, std::nullopt);
  for (int place : erasePlaces) {
    Writer trial = start;
    writeRow(trial, row, shown, wanted, place);
    if (trial.out.size() < best.out.size()) best = std::move(trial);
  }
  writer.out += best.out;
  writer.attribute = best.attribute;
  writer.cursor = best.cursor;
}

// The colour of a clear: that of the commoner of the blanks an erase leaves.
std::uint8_t commonestBlank(const TerminalView& view, const ScreenGrid& wanted) {
  int grey = 0, black = 0;
  for (int row = 1; row <= view.rows; ++row) {
    for (int column = 1; column <= view.columns; ++column) {
      const Cell& cell = wanted.at(column, row);
      if (erasesTo(cell)) ++(cell.attribute == 0x07 ? grey : black);
    }
  }
  return grey >= black ? 0x07 : 0x00;
}

// How many visible cells of `wanted` are not blanks in `blank`: what a redraw after a clear
// must write at the least.
std::size_t cellsToDraw(const TerminalView& view, const ScreenGrid& wanted, std::uint8_t blank) {
  std::size_t count = 0;
  for (int row = 1; row <= view.rows; ++row) {
    for (int column = 1; column <= view.columns; ++column) {
      if (wanted.at(column, row) != blankCell(blank)) ++count;
    }
  }
  return count;
}

void updateCells(Writer& writer, const ScreenGrid& shown, const ScreenGrid& wanted,
                 std::uint32_t rows = kAllRows) {
  for (int row = 1; row <= writer.view->rows; ++row) {
    if (rows & rowBit(row)) updateRow(writer, row, rowOf(shown, row), rowOf(wanted, row));
  }
}

std::optional<Position> visibleCursor(const TerminalView& view, long column, long row) {
  if (column < 1 || column > view.columns || row < 1 || row > view.rows) return std::nullopt;
  return Position{static_cast<int>(column), static_cast<int>(row)};
}

}  // namespace

std::string_view cellGlyph(std::uint8_t character, Charset charset) {
  if (charset == Charset::utf8) return cp437ToUtf8(character);
  static const std::array<char, 256> bytes = [] {
    std::array<char, 256> all{};
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    return all;
  }();
  return std::string_view(&bytes[character], 1);
}

std::string colourParameters(std::optional<std::uint8_t> from, std::uint8_t to) {
  if (from == to) return "";
  std::string reset = wholeColourParameters(to);
  if (!from || (isBright(*from) && !isBright(to)) || (blinks(*from) && !blinks(to))) return reset;
  std::string changed = changedParameters(*from, to);
  return changed.size() <= reset.size() ? changed : reset;
}

std::string cursorMove(std::optional<Position> from, Position to) {
  std::string absolute = absoluteMove(to);
  if (!from) return absolute;
  if (*from == to) return "";
  std::string relative = verticalMove(from->row, to.row) + horizontalMove(from->column, to.column);
  return relative.size() < absolute.size() ? relative : absolute;
}

void setViewSize(TerminalView& view, int columns, int rows) {
  columns = std::clamp(columns, 0, ScreenGrid::kColumns);
  rows = std::clamp(rows, 0, ScreenGrid::kRows);
  if (columns == view.columns && rows == view.rows) return;
  view.columns = columns;
  view.rows = rows;
  forgetView(view);
}

void forgetView(TerminalView& view) {
  view.known = false;
  view.attribute.reset();
  view.cursor.reset();
}

bool needsUpdate(const TerminalView& view, const ScreenGrid& wanted, long column, long row) {
  if (!view.known) return true;
  if (auto cursor = visibleCursor(view, column, row); cursor && cursor != view.cursor) return true;
  for (int r = 1; r <= view.rows; ++r) {
    const auto offset = (r - 1) * ScreenGrid::kColumns;
    if (!std::equal(wanted.cells.begin() + offset, wanted.cells.begin() + offset + view.columns,
                    view.grid.cells.begin() + offset)) {
      return true;
    }
  }
  return false;
}

void encodeUpdate(TerminalView& view, const ScreenGrid& wanted, long column, long row,
                  Charset charset, std::string& out, std::uint32_t rows) {
  std::optional<Writer> best;
  if (view.known) {
    best.emplace(Writer{&view, charset, view.attribute, view.cursor, ""});
    updateCells(*best, view.grid, wanted, rows);
  }
  // A clear and a redraw cost more than a small difference (a pulse step, a row of text)
  // whatever the screen holds.
  const bool small = best && best->out.size() <= kSmallDifference;
  const std::uint8_t blank = small ? 0x07 : commonestBlank(view, wanted);
  if (!small && view.rows > 0 && view.columns > 0 &&
      (!best || best->out.size() > kEraseScreen.size() + cellsToDraw(view, wanted, blank))) {
    // Cleared first, in the colour of the commonest blank.
    Writer cleared{&view, charset, view.attribute, std::nullopt, ""};
    cleared.setColour(blank);
    cleared.out += kEraseScreen;
    ScreenGrid empty;
    empty.cells.fill(blankCell(blank));
    updateCells(cleared, empty, wanted);
    if (!best || cleared.out.size() < best->out.size()) best = std::move(cleared);
  } else if (!best) {
    best.emplace(Writer{&view, charset, view.attribute, view.cursor, ""});
  }
  if (auto cursor = visibleCursor(view, column, row)) {
    best->moveTo(*cursor, rowOf(wanted, cursor->row));
  }
  out += best->out;
  view.attribute = best->attribute;
  view.cursor = best->cursor;
  view.grid = wanted;
  view.known = true;
}

}  // namespace vantrel
