// The difference encoder against a terminal emulator (the screen model, libvterm) fed the
// bytes it writes, and the choices that make its output small.
#include "host/screen/screen_update.h"

#include <gtest/gtest.h>

#include <random>

#include "host/screen/screen_model.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

std::string update(TerminalView& view, const ScreenGrid& wanted, long column = 0, long row = 0,
                   Charset charset = Charset::utf8) {
  std::string out;
  encodeUpdate(view, wanted, column, row, charset, out);
  return out;
}

// A view that knows its terminal shows `grid`, colour and cursor unknown.
TerminalView knownView(const ScreenGrid& grid) {
  TerminalView view;
  view.grid = grid;
  view.known = true;
  return view;
}

ScreenGrid blankGrid(std::uint8_t attribute = 0x07) {
  ScreenGrid grid;
  grid.cells.fill(blankCell(attribute));
  return grid;
}

void put(ScreenGrid& grid, int column, int row, std::string_view text, std::uint8_t attribute) {
  for (char c : text) grid.at(column++, row) = Cell{static_cast<std::uint8_t>(c), attribute};
}

// Every visible cell of `terminal` as `wanted` has it, and nothing beyond the visible part.
void expectShows(const ScreenModel& terminal, const ScreenGrid& wanted, const TerminalView& view,
                 Charset charset) {
  for (int row = 1; row <= ScreenGrid::kRows; ++row) {
    for (int column = 1; column <= ScreenGrid::kColumns; ++column) {
      const ScreenCell shown = terminal.cell(column, row);
      if (column > view.columns || row > view.rows) {
        ASSERT_EQ(shown.character, U' ') << "beyond the terminal at " << column << "," << row;
        continue;
      }
      const Cell& cell = wanted.at(column, row);
      const std::uint8_t character =
          charset == Charset::cp437 && shown.cp437 < 0x20 ? '?' : shown.cp437;
      ASSERT_EQ(character, cell.character) << "at " << column << "," << row;
      ASSERT_EQ(shown.attribute(), cell.attribute) << "at " << column << "," << row;
    }
  }
}

// Grids that change a little or a lot from one to the next, as a run's screens do.
class RandomScreens {
 public:
  explicit RandomScreens(unsigned seed) : random_(seed) {}
  ScreenGrid next(ScreenGrid grid) {
    const int kind = pick(4);
    const int changes = kind == 0 ? 2000 : kind == 1 ? pick(200) : pick(12);
    for (int i = 0; i < changes; ++i) {
      const int column = 1 + pick(80);
      const int row = 1 + pick(25);
      const int length = 1 + pick(kind == 0 ? 80 : 12);
      const std::uint8_t attribute = attributes_[pick(attributes_.size())];
      const bool blanks = pick(3) == 0;
      for (int c = column; c < column + length && c <= 80; ++c) {
        grid.at(c, row) = blanks ? blankCell(attribute)
                                 : Cell{static_cast<std::uint8_t>(1 + pick(255)), attribute};
      }
    }
    return grid;
  }

 private:
  int pick(std::size_t n) { return static_cast<int>(random_() % n); }
  std::mt19937 random_;
  const std::vector<std::uint8_t> attributes_ = {0x07, 0x0F, 0x1F, 0x0E, 0x84, 0x70,
                                                 0x00, 0x09, 0x4B, 0xF0, 0x01, 0x3F};
};

TEST(ScreenUpdateTest, AnEmulatorFedTheBytesShowsEveryScreenAndTheCursor) {
  struct Case {
    Charset charset;
    int columns, rows;
  };
  for (const Case& c :
       {Case{Charset::utf8, 80, 25}, Case{Charset::cp437, 80, 25}, Case{Charset::utf8, 80, 24},
        Case{Charset::utf8, 41, 7}, Case{Charset::cp437, 79, 25}}) {
    SCOPED_TRACE(testing::Message()
                 << c.columns << "x" << c.rows << " cp437 " << (c.charset == Charset::cp437));
    RandomScreens screens(c.columns * 100 + c.rows);
    ScreenModel terminal(c.charset);
    ScreenModel cursorTerminal;  // the same bytes, for the cursor
    TerminalView view;
    setViewSize(view, c.columns, c.rows);
    terminal.feed("\x1b[?7l");
    ScreenGrid wanted = blankGrid();
    for (int i = 0; i < 60; ++i) {
      wanted = screens.next(wanted);
      if (c.charset == Charset::cp437) {
        for (Cell& cell : wanted.cells) cell.character = shownCharacter(cell.character, c.charset);
      }
      const long column = 1 + i % 83, row = 1 + i % 27;  // now and then off the screen
      const std::string sent = update(view, wanted, column, row, c.charset);
      terminal.feed(sent);
      expectShows(terminal, wanted, view, c.charset);
      EXPECT_FALSE(needsUpdate(view, wanted, column, row));
      cursorTerminal.feed(sent);
      if (c.charset == Charset::utf8 && column <= c.columns && row <= c.rows) {
        ASSERT_EQ(cursorTerminal.cursor(), (std::pair<int, int>(column, row)));
      }
      if (i % 17 == 16) forgetView(view);  // the terminal was used by something else
    }
  }
}

TEST(ScreenUpdateTest, TheCursorRestsWhereThePlugInLeftIt) {
  ScreenModel terminal;
  TerminalView view;
  ScreenGrid wanted = blankGrid();
  put(wanted, 20, 22, "-=ENTER=-", 0x0F);
  terminal.feed("\x1b[?7l" + update(view, wanted, 79, 24));
  EXPECT_EQ(terminal.cursor(), (std::pair{79, 24}));
  put(wanted, 79, 24, "\xDB", 0x70);  // the block cursor, with the cursor on it
  const std::string sent = update(view, wanted, 79, 24);
  terminal.feed(sent);
  EXPECT_EQ(terminal.cursor(), (std::pair{79, 24}));
  EXPECT_TRUE(sent.ends_with("\b")) << "one column back costs a backspace";
  EXPECT_EQ(update(view, wanted, 79, 24), "") << "nothing changed, nothing sent";
}

TEST(ScreenUpdateTest, ColoursChangeByTheFewestParameters) {
  struct Case {
    std::optional<std::uint8_t> from;
    std::uint8_t to;
    std::string parameters;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, 0x07, "0;37;40"},
           {std::nullopt, 0x9E, "0;1;5;33;93;44"},
           {0x07, 0x07, ""},
           {0x07, 0x0F, "1;97"},  // bold, and the bright colour for those that know it
           {0x0F, 0x0B, "36;96"},
           {0x0B, 0x07, "0;37;40"},  // bright off: a reset
           {0x1F, 0x1E, "33;93"},
           {0x07, 0x17, "44"},
           {0x07, 0x87, "5"},
           {0x87, 0x07, "0;37;40"},  // blink off: a reset
           {0x01, 0x09, "1;94"},
       }) {
    EXPECT_EQ(colourParameters(c.from, c.to), c.parameters)
        << int(c.from.value_or(0xFF)) << " to " << int(c.to);
  }
}

TEST(ScreenUpdateTest, TheCursorMovesTheCheapestWay) {
  struct Case {
    std::optional<Position> from;
    Position to;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{
           {std::nullopt, {1, 1}, "\x1b[H"},
           {std::nullopt, {1, 7}, "\x1b[7H"},
           {std::nullopt, {40, 12}, "\x1b[12;40H"},
           {Position{5, 3}, {5, 3}, ""},
           {Position{5, 3}, {6, 3}, "\x1b[C"},
           {Position{5, 3}, {30, 3}, "\x1b[25C"},
           {Position{5, 3}, {4, 3}, "\b"},
           {Position{5, 3}, {1, 3}, "\r"},
           {Position{9, 3}, {2, 3}, "\x1b[7D"},
           {Position{5, 3}, {5, 4}, "\x1b[B"},
           {Position{5, 4}, {5, 3}, "\x1b[A"},
           {Position{70, 2}, {3, 20}, "\x1b[20;3H"},
       }) {
    EXPECT_EQ(cursorMove(c.from, c.to), c.bytes) << c.to.column << "," << c.to.row;
  }
}

TEST(ScreenUpdateTest, OnlyTheChangedCellsGoOut) {
  ScreenGrid shown = blankGrid();
  put(shown, 1, 1, std::string(80, 'T'), 0x1F);
  put(shown, 20, 22, "-=- ENTER for more callers", 0x0F);
  TerminalView view = knownView(shown);

  // A prompt redrawn in its next colour: one move, one colour, its text.
  ScreenGrid recoloured = shown;
  put(recoloured, 20, 22, "-=- ENTER for more callers", 0x0B);
  view.attribute = 0x0F;
  EXPECT_EQ(update(view, recoloured), "\x1b[22;20H\x1b[36;96m-=- ENTER for more callers");

  // Cells a few apart: the unchanged ones in between are written again, not skipped.
  ScreenGrid twoChanged = recoloured;
  twoChanged.at(10, 1).character = 'x';
  twoChanged.at(12, 1).character = 'y';
  EXPECT_EQ(update(view, twoChanged), "\x1b[1;10H\x1b[37;97;44mxTy");

  // Cells far apart: a move between them.
  ScreenGrid farApart = twoChanged;
  farApart.at(10, 1).character = 'a';
  farApart.at(60, 1).character = 'b';
  EXPECT_EQ(update(view, farApart), "\b\b\ba\x1b[49Cb");
}

// The canvas notes the rows whose cells took new values; an update given them compares only
// those rows, the others being as the terminal shows them.
TEST(ScreenUpdateTest, OnlyTheRowsDrawnSinceTheLastUpdateAreCompared) {
  Canvas canvas;
  canvas.column = 20;
  canvas.row = 22;
  drawText(canvas, "ENTER", Charset::utf8);
  EXPECT_EQ(canvas.changedRows, rowBit(22));
  canvas.changedRows = 0;
  canvas.column = 20;
  drawText(canvas, "ENTER", Charset::utf8);
  EXPECT_EQ(canvas.changedRows, 0u) << "the same cells drawn again";
  canvas.attribute = 0x0B;
  canvas.column = 20;
  drawText(canvas, "E", Charset::utf8);
  canvas.attribute = 0x07;
  canvas.row = 5;
  clearToEndOfRow(canvas);
  EXPECT_EQ(canvas.changedRows, rowBit(22)) << "a new colour; row 5 was blank already";
  canvas.attribute = 0x10;
  drawText(canvas, "\f", Charset::utf8);
  EXPECT_EQ(canvas.changedRows, kAllRows);

  ScreenGrid shown = blankGrid();
  TerminalView view = knownView(shown);
  view.attribute = 0x07;
  ScreenGrid wanted = shown;
  put(wanted, 1, 3, "three", 0x07);
  put(wanted, 1, 7, "seven", 0x07);
  std::string sent;
  encodeUpdate(view, wanted, 0, 0, Charset::utf8, sent, rowBit(3));
  EXPECT_EQ(sent, "\x1b[3Hthree");
  EXPECT_EQ(view.grid, wanted);
}

TEST(ScreenUpdateTest, BlanksAreErasedAndABigChangeClearsTheScreen) {
  ScreenGrid shown = blankGrid();
  for (int row = 1; row <= 25; ++row) put(shown, 1, row, std::string(80, '#'), 0x1F);
  TerminalView view = knownView(shown);
  view.attribute = 0x1F;
  view.cursor = Position{1, 1};

  // Half a row blanked: an erase to its end, in the plain colours only.
  ScreenGrid halfBlank = shown;
  for (int column = 41; column <= 80; ++column) halfBlank.at(column, 5) = blankCell(0x07);
  EXPECT_EQ(update(view, halfBlank), "\x1b[5;41H\x1b[0;37;40m\x1b[K");
  for (int column = 41; column <= 80; ++column) halfBlank.at(column, 6) = blankCell(0x1F);
  EXPECT_EQ(update(view, halfBlank), "\x1b[B\x1b[1;97;44m" + std::string(40, ' '));

  // A new screen: cleared in the commonest blank, then only what is not blank.
  ScreenGrid fresh = blankGrid(0x00);
  put(fresh, 1, 1, "Vantrel", 0x1F);
  const std::string sent = update(view, fresh);
  EXPECT_TRUE(sent.starts_with("\x1b[0;30;40m\x1b[2J")) << sent;
  EXPECT_LT(sent.size(), 40u);
}

TEST(ScreenUpdateTest, ATerminalSmallerThanTheScreenGetsOnlyWhatItHas) {
  ScreenGrid wanted = blankGrid();
  put(wanted, 55, 3, "edge of sixty", 0x0E);
  put(wanted, 1, 25, "row twenty-five", 0x0E);
  TerminalView view;
  setViewSize(view, 60, 24);
  ScreenModel terminal(Charset::utf8, 60, 24);
  terminal.feed("\x1b[?7l" + update(view, wanted, 70, 25));
  EXPECT_EQ(test::shownRow(terminal, 3), std::string(54, ' ') + "edge o");
  EXPECT_EQ(terminal.scrolledLines(), 0);
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(test::shownRow(terminal, row).find("twenty"), std::string::npos);

  // A new size forgets what the terminal shows: everything goes out again.
  setViewSize(view, 80, 25);
  EXPECT_TRUE(needsUpdate(view, wanted, 1, 1));
  EXPECT_NE(update(view, wanted).find("row twenty-five"), std::string::npos);
}

}  // namespace
}  // namespace vantrel
