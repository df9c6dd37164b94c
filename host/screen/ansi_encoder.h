// Turns the host's screen operations into the bytes an ANSI terminal reads, as they come:
// the scripted host's snapshots are made from these bytes. (The terminal host draws into a
// model of the caller's screen instead and sends only differences, host/screen/screen_update.h.)
//
// The encoder is pure: it keeps what it knows of the terminal (cursor, colour) and appends
// bytes to its output buffer; it never touches a file descriptor.
//
// What reaches the terminal:
//  - Colour: a PC attribute becomes SGR, sent only when something is drawn or cleared and
//    only what changed. Bright foregrounds go out as bold plus both the normal and the
//    bright colour ("1;33;93" for yellow), so terminals that show bold as bright and those
//    that know the bright colours both show them right. Turning bright or blink off resets
//    and sets the whole colour ("0;..."), which every ANSI terminal understands.
//  - Cursor: gotoXY only records the position; the cursor is moved when something is drawn
//    there, and once more at takeOutput(), so that it rests where the plug-in left it.
//  - The screen is 80 x 25 (or the smaller part a small terminal shows, setScreenSize).
//    Whatever falls outside it is dropped: text at a position off the screen is not drawn
//    (the cursor still moves on, one column a byte), text running past the last column is
//    cut there, and clearToEol on a row off the screen clears nothing. Automatic wrap is off
//    while the run lasts, so the last column and the last row never scroll the screen.
//  - Text: code page 437. The form feed (12) clears the screen in the current background
//    and homes the cursor. Every other control byte is drawn, never obeyed: as its PC
//    picture in UTF-8 (host/screen/cp437_text.h), as '?' in code page 437 (a terminal program with
//    a code page 437 font would obey it). putChar draws its byte, form feed included.
//  - Screen files are ANSI art and go out as they stand, but for what no terminal may be
//    given (host/screen/screen_art.h).
//    After the file the modes the encoder relies on are set again, whatever the art
//    switched: replace (not insert), the scroll region and margins the whole screen,
//    positions from the top left (not from the region), automatic wrap off. The encoder
//    then knows neither the terminal's cursor nor its colour, and sends both in full with
//    the next output; the plug-in's own cursor and colour are unchanged.
//
// Before any colour is set the plug-in's colour is light grey on black (0x07).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/screen/charset.h"

namespace vantrel {

class AnsiEncoder {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;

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

  // The terminal shows only `columns` x `rows` (each at least 0); nothing is drawn beyond
  // them. Sizes above 80 x 25 count as 80 x 25.
  void setScreenSize(int columns, int rows);

  // True when takeOutput() would return bytes.
  bool hasOutput() const;
  // The bytes encoded since the last call, ending with the cursor where the plug-in last
  // put it (when that is on the screen); the buffer is emptied.
  std::string takeOutput();

 private:
  struct State;
  void drawByte(std::string_view glyph);
  void clearScreen();
  void placeCursor(long column, long row);
  void applyColour();
  bool onScreen(long column, long row) const;

  Charset charset_;
  std::string output_;
  std::unique_ptr<State> state_;  // what it knows of the terminal
};

}  // namespace vantrel
