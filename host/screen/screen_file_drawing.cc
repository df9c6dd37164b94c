#include "host/screen/screen_file_drawing.h"

#include <algorithm>
#include <string>

#include "host/screen/screen_art.h"
#include "host/screen/screen_model.h"
#include "host/screen/screen_update.h"

namespace vantrel {

void drawScreenFile(Canvas& canvas, std::string_view bytes, Charset charset) {
  ScreenModel terminal(Charset::utf8);
  // The emulator as the canvas stands: its cells, then the plug-in's cursor and colour.
  std::string start = "\x1b[?7l";
  TerminalView view;
  const long column = std::clamp(canvas.column, 1L, static_cast<long>(ScreenGrid::kColumns));
  const long row = std::clamp(canvas.row, 1L, static_cast<long>(ScreenGrid::kRows));
  encodeUpdate(view, canvas.grid, column, row, Charset::utf8, start);
  start += "\x1b[" + colourParameters(std::nullopt, canvas.attribute) + "m";
  terminal.feed(start);
  // Control bytes are drawn as their pictures, which in code page 437 show as '?'.
  terminal.feed(screenFileForTerminal(bytes, Charset::utf8));
  for (int r = 1; r <= ScreenGrid::kRows; ++r) {
    for (int c = 1; c <= ScreenGrid::kColumns; ++c) {
      const ScreenCell shown = terminal.cell(c, r);
      setCell(canvas, c, r, Cell{shownCharacter(shown.cp437, charset), shown.attribute()});
    }
  }
}

}  // namespace vantrel
