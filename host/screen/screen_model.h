// What a caller's terminal shows: a terminal emulator (libvterm), 80 x 25 unless asked
// otherwise, fed the bytes a host sends, read back cell by cell in the PC's terms (code page
// 437 characters, attribute colours). Snapshots are taken from it, and the tests and the
// fuzz targets use it to check what a caller sees: it is the project's one libvterm wrapper.
//
// The emulator is a real one, so it shows what any ANSI terminal would: the screen is not a
// second model of the host operations. Its palette is the 16 PC text colours, bold turns the
// eight dark foregrounds into their bright partners as on a PC, and a character written in
// the last column waits there until the next character (deferred wrap) unless the bytes turn
// automatic wrap off, as the hosts do.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/screen/charset.h"

struct VTerm;
struct VTermScreen;

namespace vantrel {

// One character cell as the caller sees it.
struct ScreenCell {
  char32_t character = U' ';    // Unicode; a blank cell is U+0020
  std::uint8_t cp437 = ' ';     // the same character in code page 437; '?' when it has none
  std::uint8_t foreground = 7;  // PC colour 0..15: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
                                // 5 magenta, 6 brown, 7 light grey, 8..15 their bright forms
  std::uint8_t background = 0;  // PC colour 0..15 (the plug-in's own colours use 0..7)
  bool blink = false;

  // The PC attribute byte: blink, background (its low three bits), foreground.
  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>((blink ? 0x80 : 0) | (background & 7) << 4 | foreground);
  }
  bool operator==(const ScreenCell&) const = default;
};

struct RgbColour {
  std::uint8_t red, green, blue;
  bool operator==(const RgbColour&) const = default;
};

// The PC text colours by attribute index, as a VGA shows them.
extern const std::array<RgbColour, 16> kPcPalette;

class ScreenModel {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

  // `input` is how the fed bytes carry code page 437: as UTF-8, or byte for byte. A model
  // of another size stands for a caller's smaller (or larger) terminal.
  explicit ScreenModel(Charset input = Charset::utf8, int columns = kColumns, int rows = kRows);
  ScreenModel(const ScreenModel&) = delete;
  ScreenModel& operator=(const ScreenModel&) = delete;
  ~ScreenModel();

  // The bytes a terminal would receive, in order; a sequence may be split across calls.
  void feed(std::string_view bytes);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // REQUIRES: 1 <= column <= columns(), 1 <= row <= rows().
  ScreenCell cell(int column, int row) const;
  // One row's characters as UTF-8, every column of it.
  std::string rowText(int row) const;
  // `length` characters of `row` from `column` on, as UTF-8.
  std::string textAt(int column, int row, int length) const;

  // Goes up whenever the content or the colours of a cell may have changed; a cursor move
  // leaves it as it is.
  std::uint64_t revision() const { return revision_; }
  // Lines that scrolled off the top since the start; a host's own output never scrolls.
  int scrolledLines() const { return scrolledLines_; }
  // Where the cursor is: column and row from 1.
  std::pair<int, int> cursor() const;

 private:
  struct Callbacks;
  struct VTermDeleter {
    void operator()(VTerm* terminal) const;
  };

  Charset input_;
  std::string partial_;  // the first bytes of a UTF-8 character cut at the end of a feed
  int columns_;
  int rows_;
  std::unique_ptr<VTerm, VTermDeleter> terminal_;
  VTermScreen* screen_;  // owned by terminal_
  std::uint64_t revision_ = 0;
  int scrolledLines_ = 0;
};

}  // namespace vantrel
