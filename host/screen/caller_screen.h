// The caller's screen as a host keeps it: what the plug-in has drawn (the canvas, host/screen/
// screen_grid.h) and what the caller's terminal is known to show (the view, host/screen/
// screen_update.h). The host operations draw into the canvas; update() gives the bytes of
// the difference, which are all the caller's terminal is ever sent of the screen. Both hosts
// draw this way: the terminal host sends the bytes to the caller, the scripted host shows
// them to its snapshots.
//
// The terminal's modes (automatic wrap off, so that the last column and the last row never
// scroll the screen) go out with the first update, and again with the first after forget().
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/screen/screen_grid.h"
#include "host/screen/screen_update.h"

namespace vantrel {

class CallerScreen {
 public:
  explicit CallerScreen(Charset charset) : charset_(charset) {}

  // The host operations. Text is code page 437; a form feed in printText clears the screen
  // and homes the cursor. A screen file is ANSI art, played into the canvas (host/screen/
  // screen_file_drawing.h).
  void printText(std::string_view text) { drawText(canvas_, text, charset_); }
  void putChar(std::uint8_t ch) { drawByte(canvas_, ch, charset_); }
  void gotoXY(std::int16_t column, std::int16_t row);
  void setColor(std::uint8_t attribute) { canvas_.attribute = attribute; }
  void clearToEol() { clearToEndOfRow(canvas_); }
  void drawScreenFile(std::string_view bytes);

  // True once after the plug-in cleared the whole screen (a snapshot starts afresh there).
  bool takeCleared();

  // Whether the canvas holds something the terminal does not show yet, the cursor's place
  // included.
  bool ahead() const {
    if (canvas_.changedRows != 0 || !view_.known) return true;
    // Where the last update left it: the terminal's cursor is there, or it is off the screen.
    if (canvas_.column == updatedColumn_ && canvas_.row == updatedRow_) return false;
    const bool cursorShown = canvas_.column >= 1 && canvas_.column <= view_.columns &&
                             canvas_.row >= 1 && canvas_.row <= view_.rows;
    return cursorShown && view_.cursor != Position{static_cast<int>(canvas_.column),
                                                   static_cast<int>(canvas_.row)};
  }
  // Appends to `out` the bytes that make the terminal show the canvas with the plug-in's
  // cursor; afterwards the view is the canvas.
  void update(std::string& out);

  // The terminal shows `columns` x `rows` of the screen; a new size forgets what it shows.
  void setSize(int columns, int rows) { setViewSize(view_, columns, rows); }
  // Nothing is known of the terminal any more: the next update sets its modes again and
  // draws everything.
  void forget();

  Charset charset() const { return charset_; }
  const Canvas& canvas() const { return canvas_; }
  const TerminalView& view() const { return view_; }

 private:
  Charset charset_;
  Canvas canvas_;
  TerminalView view_;
  bool modesToSend_ = true;
  long updatedColumn_ = 0;  // the plug-in's cursor at the last update
  long updatedRow_ = 0;
};

}  // namespace vantrel
