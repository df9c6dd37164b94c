// TEMPORARY: a minimal AnsiEncoder so that snapshots can be built and tested before the
// terminal host's encoder (host/ansi_encoder.cc) is on this branch. Delete this file when
// that encoder arrives.
#include <iconv.h>

#include <string>

#include "host/ansi_encoder.h"

namespace vantrel {

// Positions count from 1. They may lie off the 80 x 25 screen: gotoXY stores what it is given and
// printText tests it.
struct AnsiEncoder::State {
  int column = 1;
  int row = 1;
  std::uint8_t attribute = 0x07;
};

namespace {

// Indexed by an attribute's three colour bits, where bit 0 is blue and bit 2 red; ANSI has them
// the other way round, so 1 (blue) gives '4' and 4 (red) gives '1'.
constexpr char kAnsiDigit[] = "04261537";

std::string utf8Of(unsigned char byte) {
  if (byte < 0x80) return std::string(1, static_cast<char>(byte));
  iconv_t converter = ::iconv_open("UTF-8", "CP437");
  char in = static_cast<char>(byte);
  char out[8] = {};
  char* inPointer = &in;
  char* outPointer = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  ::iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  ::iconv_close(converter);
  return std::string(out, sizeof out - outLeft);
}

}  // namespace

AnsiEncoder::AnsiEncoder(Charset charset) : charset_(charset), state_(std::make_unique<State>()) {}
// Defined here because unique_ptr needs the complete State to delete it, and the header only
// declares it.
AnsiEncoder::~AnsiEncoder() = default;

void AnsiEncoder::start() {
  output_ += "\x1b[?7l\x1b[0m";
}
void AnsiEncoder::finish() {
  output_ += "\x1b[?7h\x1b[0m\x1b[?25h";
}

void AnsiEncoder::printText(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte == 12) {
      output_ += "\x1b[2J\x1b[H";
      state_->column = state_->row = 1;
      continue;
    }
    bool visible =
        state_->row >= 1 && state_->row <= 25 && state_->column >= 1 && state_->column <= 80;
    if (visible) output_ += charset_ == Charset::utf8 ? utf8Of(byte) : std::string(1, c);
    // With wrap off the terminal's cursor stays in column 80, so the count stops there too.
    if (state_->column < 80) ++state_->column;
  }
}

void AnsiEncoder::putChar(std::uint8_t ch) {
  printText(std::string(1, static_cast<char>(ch)));
}

void AnsiEncoder::gotoXY(std::int16_t column, std::int16_t row) {
  // An off-screen position is kept though no bytes go out, so that printText can drop the text
  // that follows.
  state_->column = column;
  state_->row = row;
  if (row >= 1 && row <= 25 && column >= 1 && column <= 80) {
    output_ += "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  }
}

void AnsiEncoder::setColor(std::uint8_t attribute) {
  state_->attribute = attribute;
  // The leading 0 clears bold and blink left by an earlier colour. 0x1E gives ESC[0;1;33;44m, bold
  // yellow on blue.
  output_ += "\x1b[0;";
  if (attribute & 0x08) output_ += "1;";
  if (attribute & 0x80) output_ += "5;";
  output_ += '3';
  output_ += kAnsiDigit[attribute & 7];
  output_ += ";4";
  output_ += kAnsiDigit[attribute >> 4 & 7];
  output_ += 'm';
}

void AnsiEncoder::clearToEol() {
  // For a row off the screen the terminal's cursor still rests on a visible line, which an erase
  // would damage.
  if (state_->row >= 1 && state_->row <= 25) output_ += "\x1b[K";
}

void AnsiEncoder::screenFile(std::string_view bytes) {
  std::string_view art = bytes.substr(0, bytes.find('\x1a'));
  for (char c : art) {
    auto byte = static_cast<unsigned char>(c);
    output_ += charset_ == Charset::utf8 ? utf8Of(byte) : std::string(1, c);
  }
}

std::string AnsiEncoder::takeOutput() {
  std::string taken;
  taken.swap(output_);
  return taken;
}

}  // namespace vantrel
