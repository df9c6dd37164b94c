// A terminal for tests: libvterm's screen model fed with the bytes a host sent, read back
// cell by cell. It counts the lines that scrolled off the top, which must never happen.
#pragma once

#include <vterm.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

class VtermScreen {
 public:
  explicit VtermScreen(int columns = 80, int rows = 25)
      : columns_(columns), rows_(rows), vterm_(vterm_new(rows, columns)) {
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    callbacks_.sb_pushline = [](int, const VTermScreenCell*, void* self) {
      ++static_cast<VtermScreen*>(self)->scrolled_;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_reset(screen_, 1);
  }
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;
  ~VtermScreen() { vterm_free(vterm_); }

  // In pieces: libvterm 0.1.4 crashes on one write of many megabytes.
  void feed(std::string_view bytes) {
    constexpr std::size_t kPiece = 64 * 1024;
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
      std::string_view piece = bytes.substr(at, kPiece);
      vterm_input_write(vterm_, piece.data(), piece.size());
    }
  }

  // What one cell shows; column and row from 1.
  struct Cell {
    std::string text;  // UTF-8; a blank for an empty cell
    int foreground;    // palette index 0..15 (ANSI order), -1 for the default colour
    int background;
    bool bold;
    bool blink;
  };

  Cell cell(int column, int row) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    Cell out;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      append(out.text, c.chars[i]);
    // push_back, not = " ": GCC 12 warns falsely about that under the sanitizers.
    if (out.text.empty()) out.text.push_back(' ');
    out.foreground = colourIndex(c.fg, true);
    out.background = colourIndex(c.bg, false);
    out.bold = c.attrs.bold != 0;
    out.blink = c.attrs.blink != 0;
    return out;
  }

  // The PC attribute a cell shows (bright from the bright palette half), or -1 when its
  // colours are the terminal's defaults.
  int attribute(int column, int row) const {
    Cell c = cell(column, row);
    if (c.foreground < 0 || c.background < 0 || c.background > 7) return -1;
    static constexpr std::array<int, 8> kPc = {0, 4, 2, 6, 1, 5, 3, 7};
    return (c.blink ? 0x80 : 0) | (kPc[c.background] << 4) | (c.foreground & 8) |
           kPc[c.foreground & 7];
  }

  // `length` cells of a row from `column`, as UTF-8.
  std::string text(int column, int row, int length) const {
    std::string out;
    for (int k = 0; k < length && column + k <= columns_; ++k) out += cell(column + k, row).text;
    return out;
  }
  std::string row(int r) const {
    std::string out = text(1, r, columns_);
    return out.substr(0, out.find_last_not_of(' ') + 1);
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 1; r <= rows_; ++r) out.push_back(row(r));
    return out;
  }

  int scrolledLines() const { return scrolled_; }
  // The cursor, column and row from 1.
  std::pair<int, int> cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return {pos.col + 1, pos.row + 1};
  }

 private:
  static int colourIndex(const VTermColor& colour, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
      return -1;
    }
    return VTERM_COLOR_IS_INDEXED(&colour) ? colour.indexed.idx : -2;
  }

  static void append(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
      out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
      out += static_cast<char>(0xC0 | (codePoint >> 6));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
      out += static_cast<char>(0xE0 | (codePoint >> 12));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (codePoint >> 18));
      out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
  }

  int columns_;
  int rows_;
  VTerm* vterm_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int scrolled_ = 0;
};

}  // namespace vantrel::test
