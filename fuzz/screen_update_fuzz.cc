// The terminal host's drawing over arbitrary sequences of host operations: text, bytes,
// positions far off the screen, colours, clears, screen files of any bytes and under any
// names, terminals of any size up to 80 x 25, a terminal forgotten (as after a stop), and
// the differences sent at any moment. The bytes sent drive the screen model (libvterm, a
// real terminal emulator) of the terminal's size; after every update it must show exactly
// the top left part of the host's grid, cursor included, nothing ever scrolled, and no
// sequence in the bytes may make the terminal answer or overrun it. The grid itself must
// hold what a plain model of the host operations says for every cell the plug-in drew after
// the last screen file, at its place and in its colour, controls drawn and never obeyed.
//
// Input: a charset byte, then operations, each an opcode byte and its operands.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/files/screen_file.h"
#include "host/screen/cp437_text.h"
#include "host/screen/screen_file_drawing.h"
#include "host/screen/screen_grid.h"
#include "host/screen/screen_model.h"
#include "host/screen/screen_update.h"

namespace {

using namespace vantrel;

constexpr int kColumns = ScreenGrid::kColumns;
constexpr int kRows = ScreenGrid::kRows;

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

std::int16_t position(fuzz::FuzzInput& in, int size) {
  const std::uint8_t mode = in.byte();
  // Mostly on the screen or just beside it; now and then anywhere at all.
  if (mode & 0x80) return in.i16();
  return static_cast<std::int16_t>(mode % (size + 4) - 1);
}

// The directory the named screen files are read from, made once a run of the fuzzer.
const std::filesystem::path& screenDirectory() {
  static const std::filesystem::path directory = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "screen_update_XXXXXX").string();
    FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    return std::filesystem::path(pattern);
  }();
  return directory;
}

// What a grid cell must be for a byte the plug-in drew.
std::uint8_t expectedCharacter(std::uint8_t byte, Charset charset) {
  if (byte == 0) return charset == Charset::utf8 ? ' ' : '?';
  return charset == Charset::cp437 && isControlByte(byte) ? '?' : byte;
}

void checkGrid(const ExpectedScreen& expected, const Canvas& canvas, Charset charset) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const ExpectedCell& want = expected.at(c, r);
      const Cell& cell = canvas.grid.at(c, r);
      if (want.kind == ExpectedCell::Kind::drawn) {
        FUZZ_CHECK(cell.character == expectedCharacter(want.byte, charset));
        FUZZ_CHECK(cell.attribute == want.attribute);
      } else if (want.kind == ExpectedCell::Kind::cleared) {
        FUZZ_CHECK(cell == blankCell(want.attribute));
      }
    }
  }
}

// The terminal shows the top left of the grid, cell for cell, and the cursor where the
// plug-in left it when that is on the terminal.
void checkTerminal(const ScreenModel& terminal, const Canvas& canvas, Charset charset) {
  FUZZ_CHECK(terminal.scrolledLines() == 0);
  for (int r = 1; r <= terminal.rows(); ++r) {
    for (int c = 1; c <= terminal.columns(); ++c) {
      const ScreenCell shown = terminal.cell(c, r);
      const Cell& cell = canvas.grid.at(c, r);
      const std::uint8_t character =
          charset == Charset::cp437 && isControlByte(shown.cp437) ? '?' : shown.cp437;
      if (character != cell.character || shown.attribute() != cell.attribute) {
        std::fprintf(stderr,
                     "cell %d,%d: the terminal shows 0x%02X in 0x%02X, the grid 0x%02X in 0x%02X\n",
                     c, r, character, shown.attribute(), cell.character, cell.attribute);
      }
      FUZZ_CHECK(character == cell.character);
      FUZZ_CHECK(shown.attribute() == cell.attribute);
    }
  }
  if (canvas.column >= 1 && canvas.column <= terminal.columns() && canvas.row >= 1 &&
      canvas.row <= terminal.rows()) {
    FUZZ_CHECK(terminal.cursor() == (std::pair<int, int>(canvas.column, canvas.row)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const Charset charset = in.byte() & 1 ? Charset::cp437 : Charset::utf8;
  Canvas canvas;
  TerminalView view;
  ExpectedScreen expected;
  auto terminal = std::make_unique<ScreenModel>(charset);
  bool modes = true;  // the terminal's modes go out with the next bytes
  auto flush = [&] {
    std::string bytes;
    if (modes) bytes = "\x1b[?7l";
    modes = false;
    // Only the rows drawn since the last update are compared, as the hosts do.
    encodeUpdate(view, canvas.grid, canvas.column, canvas.row, charset, bytes, canvas.changedRows);
    canvas.changedRows = 0;
    if (charset == Charset::utf8) FUZZ_CHECK(validUtf8(bytes));
    FUZZ_CHECK(noHarmfulCsi(bytes));
    FUZZ_CHECK(!needsUpdate(view, canvas.grid, canvas.column, canvas.row));
    if (terminal) {
      terminal->feed(bytes);
      checkTerminal(*terminal, canvas, charset);
    } else {
      FUZZ_CHECK(bytes.find_first_not_of("\x1b[?7l") == std::string::npos);
    }
    checkGrid(expected, canvas, charset);
  };

  while (!in.empty()) {
    switch (in.byte() % 11) {
      case 0: {
        std::string_view text = in.bytes(in.byte());
        drawText(canvas, text, charset);
        expected.printText(text);
        break;
      }
      case 1: {
        std::uint8_t byte = in.byte();
        drawByte(canvas, byte, charset);
        expected.draw(byte);
        break;
      }
      case 2: {
        std::int16_t column = position(in, kColumns);
        std::int16_t row = position(in, kRows);
        canvas.column = column;
        canvas.row = row;
        expected.gotoXY(column, row);
        break;
      }
      case 3: {
        std::uint8_t attribute = in.byte();
        canvas.attribute = attribute;
        expected.setColor(attribute);
        break;
      }
      case 4:
        clearToEndOfRow(canvas);
        expected.clearToEol();
        break;
      case 5: {
        drawScreenFile(canvas, in.bytes(in.u16() % 1024), charset);
        expected.screenFile();
        break;
      }
      case 6:
        flush();
        break;
      case 7: {
        // A terminal of another size: a new one of that size, which the host must redraw.
        const int columns = in.byte() % (kColumns + 1);
        const int rows = in.byte() % (kRows + 1);
        setViewSize(view, columns, rows);
        terminal.reset();
        if (columns > 0 && rows > 0)
          terminal = std::make_unique<ScreenModel>(charset, columns, rows);
        // What it showed before is gone from the host's mind, wrap on included.
        if (terminal) terminal->feed("a\x1b[1;33m\x1b[?7h");
        modes = true;
        forgetView(view);
        break;
      }
      case 8: {
        // The wipe's sweep: rows 0 to 25 from the top and the bottom.
        for (std::int16_t i = 0; i <= 12; ++i) {
          for (std::int16_t row : {i, static_cast<std::int16_t>(25 - i)}) {
            canvas.attribute = 0x00;
            expected.setColor(0x00);
            canvas.column = 1;
            canvas.row = row;
            expected.gotoXY(1, row);
            clearToEndOfRow(canvas);
            expected.clearToEol();
          }
        }
        break;
      }
      case 9: {
        // A screen file by name: ART.ANS holds the bytes; the name is the fuzzer's.
        const std::string name(in.bytes(in.byte() % 16));
        const std::string_view bytes = in.bytes(in.u16() % 1024);
        std::ofstream(screenDirectory() / "ART.ANS", std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (auto file = readScreenFile(screenDirectory(), name)) {
          drawScreenFile(canvas, *file, charset);
          expected.screenFile();
        }
        break;
      }
      case 10:
        // The terminal was used by something else (the run was stopped and continued).
        if (terminal) terminal->feed("\x1b[2J\x1b[H$\x1b[?7h");
        forgetView(view);
        modes = true;
        break;
    }
  }
  flush();
  return 0;
}
