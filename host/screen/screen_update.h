// The bytes that take a caller's terminal from what it is known to show to what the plug-in
// has drawn: only the cells that differ, each reached and coloured as cheaply as the terminal
// allows.
//
// What the encoder chooses, per run of changed cells:
//  - the cursor: an absolute move, a relative one (up, down, left, right, CR, backspace), or
//    writing the unchanged cells in between again, whichever is shortest;
//  - the colour: the fewest SGR parameters from the colour in force. A bright foreground is
//    bold plus both the normal and the bright colour ("1;33;93"), so terminals that show bold
//    as bright and those that know the bright colours both show it; turning bright or blink
//    off resets and sets the whole colour ("0;..."), which every ANSI terminal understands;
//  - blanks: a row whose rest is blank is erased to its end (EL) where that is shorter than
//    writing it, but only blanks in the plain colours (light grey or black on black): what
//    an erase leaves in any other colour differs from terminal to terminal;
//  - the whole screen: cleared (ED 2) and redrawn when that is shorter than the difference,
//    and always when nothing is known of the terminal.
// The sequences are those of the oldest ANSI terminals (CUP, CUU, CUD, CUF, CUB, EL, ED,
// SGR), with automatic wrap off, which the host sets at the start. A terminal smaller than
// 80 x 25 shows the top left part of the screen: the cells it lacks are never sent.
//
// The encoder is pure: it knows only the view it is given and appends to a string.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/screen/screen_grid.h"

namespace vantrel {

struct Position {
  int column;
  int row;
  bool operator==(const Position&) const = default;
};

// What the host knows of the caller's terminal.
struct TerminalView {
  ScreenGrid grid;                        // what it shows, within its size, when `known`
  bool known = false;                     // when false the next update clears the screen
  std::optional<std::uint8_t> attribute;  // the colour in force, when known
  std::optional<Position> cursor;         // where the cursor is, when known
  int columns = ScreenGrid::kColumns;     // how much of the screen the terminal shows
  int rows = ScreenGrid::kRows;
};

// The terminal shows `columns` x `rows` (clamped to 0..80 and 0..25). A new size forgets
// what it shows.
void setViewSize(TerminalView& view, int columns, int rows);
// Nothing is known of the terminal any more (it was used by something else, say): the next
// update clears it and draws everything.
void forgetView(TerminalView& view);

// Whether the terminal differs from `wanted` with the cursor at (`column`, `row`) in what it
// shows. A cursor off the visible part of the screen is left where it is.
bool needsUpdate(const TerminalView& view, const ScreenGrid& wanted, long column, long row);

// Appends to `out` the bytes that make the terminal show `wanted` with its cursor at
// (`column`, `row`), and makes `view` say so. Only the rows in `rows` (a bit each, host/
// screen/screen_grid.h's rowBit) are compared with what a known terminal shows: the others
// must be as it shows them.
void encodeUpdate(TerminalView& view, const ScreenGrid& wanted, long column, long row,
                  Charset charset, std::string& out, std::uint32_t rows = kAllRows);

// The bytes of one cell's character.
std::string_view cellGlyph(std::uint8_t character, Charset charset);
// The SGR parameters (between "ESC [" and "m") that change the colour in force from `from`
// (nothing: not known) to `to`; empty when nothing changes.
std::string colourParameters(std::optional<std::uint8_t> from, std::uint8_t to);
// The cheapest bytes that move the cursor from `from` (nothing: not known) to `to`.
std::string cursorMove(std::optional<Position> from, Position to);

}  // namespace vantrel
