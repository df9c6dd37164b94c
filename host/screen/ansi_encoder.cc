#include "host/screen/ansi_encoder.h"

#include <algorithm>
#include <array>
#include <optional>

#include "host/screen/cp437_text.h"
#include "host/screen/screen_art.h"
#include "host/screen/sgr_colour.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kFormFeed = 12;

// Far enough off any screen; text moves the cursor on no further, so it never overflows.
constexpr long kFarColumn = 1L << 30;

struct Position {
  long column;
  long row;
  bool operator==(const Position&) const = default;
};

void addForeground(std::string& parameters, std::uint8_t attribute) {
  int colour = ansiColourOf(foreground(attribute));
  addParameter(parameters, 30 + colour);
  if (isBright(attribute)) addParameter(parameters, 90 + colour);
}

// The SGR parameters that take the terminal from `shown` (nothing: not known) to `wanted`.
std::string colourParameters(std::optional<std::uint8_t> shown, std::uint8_t wanted) {
  std::string parameters;
  const bool whole =
      !shown || (isBright(*shown) && !isBright(wanted)) || (blinks(*shown) && !blinks(wanted));
  if (whole) return wholeColourParameters(wanted);
  if (isBright(wanted) && !isBright(*shown)) addParameter(parameters, 1);
  if (blinks(wanted) && !blinks(*shown)) addParameter(parameters, 5);
  if (foreground(wanted) != foreground(*shown) || isBright(wanted) != isBright(*shown)) {
    addForeground(parameters, wanted);
  }
  if (background(wanted) != background(*shown)) {
    addParameter(parameters, 40 + ansiColourOf(background(wanted)));
  }
  return parameters;
}

// What a screen file may have switched, switched back: replace mode, the whole screen as
// the scroll region, no left and right margins, positions from the top left, wrap off, and
// the screen not in reverse video (which would swap every colour the plug-in sets).
constexpr std::string_view kModesAfterScreenFile = "\x1b[4l\x1b[?69l\x1b[r\x1b[?6l\x1b[?7l\x1b[?5l";

}  // namespace

struct AnsiEncoder::State {
  // Where the plug-in's cursor is; it may be off the screen.
  long column = 1;
  long row = 1;
  std::uint8_t attribute = 0x07;
  // What the terminal has; nothing when it is not known.
  std::optional<std::uint8_t> shownAttribute;
  std::optional<Position> shownCursor;
  int visibleColumns = kColumns;
  int visibleRows = kRows;
};

AnsiEncoder::AnsiEncoder(Charset charset) : charset_(charset), state_(std::make_unique<State>()) {}

AnsiEncoder::~AnsiEncoder() = default;

void AnsiEncoder::start() {
  output_ += "\x1b[?7l\x1b[0m";
  state_->shownAttribute.reset();
  state_->shownCursor.reset();
}

void AnsiEncoder::finish() {
  output_ += "\x1b[0m\x1b[?7h\x1b[?25h";
  state_->shownAttribute.reset();
}

void AnsiEncoder::printText(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<std::uint8_t>(c);
    if (byte == kFormFeed) {
      clearScreen();
    } else {
      putChar(byte);
    }
  }
}

void AnsiEncoder::putChar(std::uint8_t ch) {
  if (charset_ == Charset::utf8) {
    drawByte(cp437ToUtf8(ch));
  } else if (isControlByte(ch)) {
    drawByte("?");
  } else {
    const char byte = static_cast<char>(ch);
    drawByte(std::string_view(&byte, 1));
  }
}

void AnsiEncoder::gotoXY(std::int16_t column, std::int16_t row) {
  state_->column = column;
  state_->row = row;
}

void AnsiEncoder::setColor(std::uint8_t attribute) {
  state_->attribute = attribute;
}

void AnsiEncoder::clearToEol() {
  State& s = *state_;
  if (s.row < 1 || s.row > s.visibleRows || s.column > s.visibleColumns) return;
  placeCursor(std::max(s.column, 1L), s.row);
  applyColour();
  output_ += "\x1b[K";
}

void AnsiEncoder::screenFile(std::string_view bytes) {
  output_ += screenFileForTerminal(bytes, charset_);
  output_ += kModesAfterScreenFile;
  state_->shownAttribute.reset();
  state_->shownCursor.reset();
}

void AnsiEncoder::setScreenSize(int columns, int rows) {
  state_->visibleColumns = std::clamp(columns, 0, kColumns);
  state_->visibleRows = std::clamp(rows, 0, kRows);
}

bool AnsiEncoder::hasOutput() const {
  const State& s = *state_;
  return !output_.empty() ||
         (onScreen(s.column, s.row) && s.shownCursor != Position{s.column, s.row});
}

std::string AnsiEncoder::takeOutput() {
  if (onScreen(state_->column, state_->row)) placeCursor(state_->column, state_->row);
  std::string taken = std::move(output_);
  output_.clear();
  return taken;
}

void AnsiEncoder::drawByte(std::string_view glyph) {
  State& s = *state_;
  if (onScreen(s.column, s.row)) {
    placeCursor(s.column, s.row);
    applyColour();
    output_ += glyph;
    // A terminal without automatic wrap keeps its cursor in the last column, or marks a
    // pending wrap there; either way it is not known where the next byte would go.
    if (s.column < s.visibleColumns) {
      s.shownCursor = Position{s.column + 1, s.row};
    } else {
      s.shownCursor.reset();
    }
  }
  if (s.column < kFarColumn) ++s.column;
}

void AnsiEncoder::clearScreen() {
  applyColour();
  output_ += "\x1b[2J\x1b[H";
  state_->column = 1;
  state_->row = 1;
  state_->shownCursor = Position{1, 1};
}

void AnsiEncoder::placeCursor(long column, long row) {
  if (state_->shownCursor == Position{column, row}) return;
  output_ += "\x1b[";
  if (column != 1 || row != 1) {
    output_ += std::to_string(row);
    if (column != 1) {
      output_ += ';';
      output_ += std::to_string(column);
    }
  }
  output_ += 'H';
  state_->shownCursor = Position{column, row};
}

void AnsiEncoder::applyColour() {
  State& s = *state_;
  if (s.shownAttribute == s.attribute) return;
  output_ += "\x1b[" + colourParameters(s.shownAttribute, s.attribute) + "m";
  s.shownAttribute = s.attribute;
}

bool AnsiEncoder::onScreen(long column, long row) const {
  return column >= 1 && column <= state_->visibleColumns && row >= 1 && row <= state_->visibleRows;
}

}  // namespace vantrel
