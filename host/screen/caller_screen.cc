#include "host/screen/caller_screen.h"

#include "host/screen/screen_file_drawing.h"

namespace vantrel {
namespace {

// Automatic wrap off: the last column and the last row never scroll the screen.
constexpr std::string_view kModes = "\x1b[?7l";

}  // namespace

void CallerScreen::gotoXY(std::int16_t column, std::int16_t row) {
  canvas_.column = column;
  canvas_.row = row;
}

void CallerScreen::drawScreenFile(std::string_view bytes) {
  vantrel::drawScreenFile(canvas_, bytes, charset_);
}

bool CallerScreen::takeCleared() {
  const bool cleared = canvas_.cleared;
  canvas_.cleared = false;
  return cleared;
}

bool CallerScreen::ahead() const {
  if (canvas_.changed || !view_.known) return true;
  const bool cursorShown = canvas_.column >= 1 && canvas_.column <= view_.columns &&
                           canvas_.row >= 1 && canvas_.row <= view_.rows;
  return cursorShown &&
         view_.cursor != Position{static_cast<int>(canvas_.column), static_cast<int>(canvas_.row)};
}

void CallerScreen::update(std::string& out) {
  if (modesToSend_) {
    out += kModes;
    modesToSend_ = false;
  }
  encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, charset_, out);
  canvas_.changed = false;
}

void CallerScreen::forget() {
  forgetView(view_);
  modesToSend_ = true;
}

}  // namespace vantrel
