// Turns the host's screen operations into the bytes an ANSI terminal reads: BBS terminal
// programs and ordinary terminals alike. The terminal host sends these bytes to the caller;
// the snapshot recorder feeds the very same bytes to its screen model, so a snapshot is what
// a terminal shows.
//
// The encoder is pure: it keeps what it knows of the terminal (cursor, colour) and appends
// bytes to its output buffer; it never touches a file descriptor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel {

// How code page 437 text reaches the terminal: as UTF-8, or byte for byte for terminal
// programs with a code page 437 font.
enum class Charset { utf8, cp437 };

class AnsiEncoder {
 public:
  explicit AnsiEncoder(Charset charset);
  AnsiEncoder(const AnsiEncoder&) = delete;
  AnsiEncoder& operator=(const AnsiEncoder&) = delete;
  ~AnsiEncoder();

  // Puts the terminal into the state the encoder assumes (automatic wrap off, colours
  // reset); finish() restores what a shell expects (wrap on, colours reset, cursor shown).
  void start();
  void finish();

  // The host operations. Text is code page 437; a form feed in it clears the screen and
  // homes the cursor. Positions off the 80 x 25 screen never garble what is on it.
  void printText(std::string_view text);
  void putChar(std::uint8_t ch);
  void gotoXY(std::int16_t column, std::int16_t row);
  void setColor(std::uint8_t attribute);
  void clearToEol();
  // A screen file's bytes (ANSI art) as they stand, converted like all text, up to the
  // first 0x1A.
  void screenFile(std::string_view bytes);

  bool hasOutput() const { return !output_.empty(); }
  // The bytes encoded since the last call; the buffer is emptied.
  std::string takeOutput();

 private:
  struct State;
  Charset charset_;
  std::string output_;
  std::unique_ptr<State> state_;  // what it knows of the terminal
};

}  // namespace vantrel
