/*
 * Draw calls change only the canvas; update() then appends the difference to the caller's string,
 * with the modes in front when they are still owed.
 */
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

// Reading the flag resets it, so two clears between calls are reported as one.
bool CallerScreen::takeCleared() {
  const bool cleared = canvas_.cleared;
  canvas_.cleared = false;
  return cleared;
}

void CallerScreen::update(std::string& out) {
  if (modesToSend_) {
    out += kModes;
    modesToSend_ = false;
  }
  encodeUpdate(view_, canvas_.grid, canvas_.column, canvas_.row, charset_, out,
               canvas_.changedRows);
  // Reset only after encodeUpdate has read the mask, or changed rows could be passed over.
  canvas_.changedRows = 0;
  updatedColumn_ = canvas_.column;
  updatedRow_ = canvas_.row;
}

void CallerScreen::forget() {
  forgetView(view_);
  modesToSend_ = true;
}

}  // namespace vantrel
