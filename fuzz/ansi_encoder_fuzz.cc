// The terminal output encoder over arbitrary sequences of host operations, positions off
// the screen included. Its bytes go into the screen model (host/screen/screen_model.h, a
// real terminal emulator); after every batch it must show exactly what the expected screen,
// a plain grid of the 80 x 25 cells, says: each byte drawn
// at its place in its colour when that place is on the visible screen and nowhere else,
// controls in text drawn and never obeyed, clears where they belong, the cursor where the
// plug-in left it, nothing ever scrolled. What a screen file draws is the operator's and is
// not checked; what the plug-in draws after it must still land where it belongs. (In code
// page 437 a screen file goes out byte for byte to a terminal program of its own kind, which
// this model terminal is not, so the terminal model stops at the first screen file there.)
// No output ever holds a CSI sequence that makes the terminal answer or overruns it.
//
// Input: a charset byte, then operations, each an opcode byte and its operands.
#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/screen/ansi_encoder.h"
#include "host/screen/cp437_text.h"
#include "host/screen/screen_model.h"

namespace {

using namespace vantrel;

constexpr int kColumns = AnsiEncoder::kColumns;
constexpr int kRows = AnsiEncoder::kRows;

// What the plug-in has put in one cell, as far as the model knows.
struct ExpectedCell {
  enum class Kind { unknown, drawn, cleared } kind = Kind::unknown;
  std::uint8_t byte = ' ';
  std::uint8_t attribute = 0x07;
};

class ExpectedScreen {
 public:
  void printText(std::string_view text) {
    for (char c : text) {
      if (c == '\f') {
        clearScreen();
      } else {
        draw(static_cast<std::uint8_t>(c));
      }
    }
  }
  void draw(std::uint8_t byte) {
    if (visible(column_, row_)) cell(column_, row_) = {ExpectedCell::Kind::drawn, byte, attribute_};
    ++column_;
  }
  void gotoXY(long column, long row) {
    column_ = column;
    row_ = row;
  }
  void setColor(std::uint8_t attribute) { attribute_ = attribute; }
  void clearToEol() {
    if (row_ < 1 || row_ > visibleRows_) return;
    for (long c = std::max(column_, 1L); c <= visibleColumns_; ++c) clearCell(c, row_);
  }
  // The operator's screen file: whatever it drew is not the model's to know.
  void screenFile() { cells_.fill({}); }
  // The terminal became this small (the model terminal keeps its 80 x 25): what lies
  // beyond is not part of the screen, and not known.
  void setScreenSize(int columns, int rows) {
    visibleColumns_ = std::clamp(columns, 0, kColumns);
    visibleRows_ = std::clamp(rows, 0, kRows);
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        if (!visible(c, r)) cell(c, r) = {};
      }
    }
  }

  const ExpectedCell& at(int column, int row) const {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }
  std::optional<std::pair<int, int>> cursor() const {
    if (!visible(column_, row_)) return std::nullopt;
    return std::pair{static_cast<int>(column_), static_cast<int>(row_)};
  }

 private:
  void clearScreen() {
    for (int r = 1; r <= visibleRows_; ++r) {
      for (int c = 1; c <= visibleColumns_; ++c) clearCell(c, r);
    }
    column_ = 1;
    row_ = 1;
  }
  void clearCell(long column, long row) {
    cell(column, row) = {ExpectedCell::Kind::cleared, ' ', attribute_};
  }
  bool visible(long column, long row) const {
    return column >= 1 && column <= visibleColumns_ && row >= 1 && row <= visibleRows_;
  }
  ExpectedCell& cell(long column, long row) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + column - 1)];
  }

  std::array<ExpectedCell, kColumns * kRows> cells_{};
  long column_ = 1;
  long row_ = 1;
  std::uint8_t attribute_ = 0x07;
  int visibleColumns_ = kColumns;
  int visibleRows_ = kRows;
};

bool validUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto lead = static_cast<std::uint8_t>(bytes[i]);
    std::size_t length = lead < 0x80       ? 1
                         : lead >> 5 == 6  ? 2
                         : lead >> 4 == 14 ? 3
                         : lead >> 3 == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<std::uint8_t>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// No CSI sequence in `bytes` makes the terminal answer (the answer would come back as the
// caller's keys) or holds more than a terminal's fixed buffers take.
bool noHarmfulCsi(std::string_view bytes) {
  for (std::size_t at = bytes.find("\x1b["); at != std::string_view::npos;
       at = bytes.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) >= 0x20 &&
           static_cast<std::uint8_t>(bytes[end]) <= 0x3F) {
      ++end;
    }
    if (end == bytes.size()) break;
    const auto final = static_cast<std::uint8_t>(bytes[end]);
    if (final < 0x40 || final > 0x7E) continue;  // not a whole sequence: shown, not obeyed
    const std::string_view csi = bytes.substr(at, end + 1 - at);
    if (final == 'c' || final == 'n' || final == 't') return false;
    if (csi.size() > 64 || std::count(csi.begin(), csi.end(), ';') >= 16) return false;
  }
  return true;
}

// In code page 437 the bytes from 0x80 up reach the terminal as they stand; the model
// terminal reads UTF-8, so they stand in for one cell each as '#'.
std::string asUtf8Terminal(std::string bytes, Charset charset) {
  if (charset == Charset::cp437) {
    for (char& c : bytes) {
      if (static_cast<std::uint8_t>(c) >= 0x80) c = '#';
    }
  }
  return bytes;
}

std::string expectedGlyph(std::uint8_t byte, Charset charset) {
  if (charset == Charset::utf8) return std::string(cp437ToUtf8(byte));
  if (isControlByte(byte)) return "?";
  return byte >= 0x80 ? "#" : std::string(1, static_cast<char>(byte));
}

// `scrolls` is how many lines the screen files scrolled: ANSI art may run past the last
// row, the plug-in's own output never does.
void compare(const ExpectedScreen& model, const ScreenModel& terminal, Charset charset,
             int scrolls) {
  FUZZ_CHECK(terminal.scrolledLines() == scrolls);
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const ExpectedCell& want = model.at(c, r);
      if (want.kind == ExpectedCell::Kind::unknown) continue;
      const std::string shown = terminal.textAt(c, r, 1);
      if (shown !=
          (want.kind == ExpectedCell::Kind::drawn ? expectedGlyph(want.byte, charset) : " ")) {
        std::fprintf(stderr, "cell %d,%d: the terminal shows '%s', the model byte 0x%02X\n", c, r,
                     shown.c_str(), want.byte);
      }
      if (want.kind == ExpectedCell::Kind::drawn) {
        FUZZ_CHECK(shown == expectedGlyph(want.byte, charset));
        FUZZ_CHECK(terminal.cell(c, r).attribute() == want.attribute);
      } else {
        FUZZ_CHECK(shown == " ");
        FUZZ_CHECK((terminal.cell(c, r).attribute() & 0x70) == (want.attribute & 0x70));
      }
    }
  }
  if (auto cursor = model.cursor()) FUZZ_CHECK(terminal.cursor() == *cursor);
}

std::int16_t position(fuzz::FuzzInput& in, int size) {
  const std::uint8_t mode = in.byte();
  // Mostly on the screen or just beside it; now and then anywhere at all.
  if (mode & 0x80) return in.i16();
  return static_cast<std::int16_t>(mode % (size + 4) - 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const Charset charset = in.byte() & 1 ? Charset::cp437 : Charset::utf8;
  AnsiEncoder encoder(charset);
  ExpectedScreen model;
  ScreenModel terminal;
  int scrolls = 0;
  bool modelled = true;  // false once the terminal is in a state the model does not know
  auto send = [&] {
    const std::string bytes = encoder.takeOutput();
    if (charset == Charset::utf8) FUZZ_CHECK(validUtf8(bytes));
    FUZZ_CHECK(noHarmfulCsi(bytes));
    if (modelled) terminal.feed(asUtf8Terminal(bytes, charset));
    FUZZ_CHECK(!encoder.hasOutput());
  };
  auto flush = [&] {
    send();
    if (modelled) compare(model, terminal, charset, scrolls);
  };

  encoder.start();
  while (!in.empty()) {
    switch (in.byte() % 9) {
      case 0: {
        std::string_view text = in.bytes(in.byte());
        encoder.printText(text);
        model.printText(text);
        break;
      }
      case 1: {
        std::uint8_t byte = in.byte();
        encoder.putChar(byte);
        model.draw(byte);
        break;
      }
      case 2: {
        std::int16_t column = position(in, kColumns);
        std::int16_t row = position(in, kRows);
        encoder.gotoXY(column, row);
        model.gotoXY(column, row);
        break;
      }
      case 3: {
        std::uint8_t attribute = in.byte();
        encoder.setColor(attribute);
        model.setColor(attribute);
        break;
      }
      case 4:
        encoder.clearToEol();
        model.clearToEol();
        break;
      case 5: {
        std::string_view bytes = in.bytes(in.u16() % 1024);
        flush();
        encoder.screenFile(bytes);
        if (charset == Charset::cp437) modelled = false;
        send();
        scrolls = terminal.scrolledLines();
        model.screenFile();
        break;
      }
      case 6:
        flush();
        break;
      case 7: {
        int columns = in.byte() % (kColumns + 1);
        int rows = in.byte() % (kRows + 1);
        encoder.setScreenSize(columns, rows);
        model.setScreenSize(columns, rows);
        break;
      }
      case 8: {
        // The wipe's sweep: rows 0 to 25 from the top and the bottom.
        for (std::int16_t i = 0; i <= 12; ++i) {
          for (std::int16_t row : {i, static_cast<std::int16_t>(25 - i)}) {
            encoder.setColor(0x00);
            model.setColor(0x00);
            encoder.gotoXY(1, row);
            model.gotoXY(1, row);
            encoder.clearToEol();
            model.clearToEol();
          }
        }
        break;
      }
    }
  }
  flush();
  encoder.finish();
  const std::string last = encoder.takeOutput();
  FUZZ_CHECK(noHarmfulCsi(last));
  if (modelled) {
    terminal.feed(asUtf8Terminal(last, charset));
    FUZZ_CHECK(terminal.scrolledLines() == scrolls);
  }
  return 0;
}
