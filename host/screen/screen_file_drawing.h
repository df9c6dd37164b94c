// A screen file drawn into the canvas: the ANSI art is played on a terminal emulator (the
// screen model, libvterm) that starts out showing what the canvas holds, with the plug-in's
// cursor and colour, and what the emulator then shows is taken back cell by cell. The
// caller's terminal never sees the file's own bytes, so nothing the art switches (modes,
// scroll regions, answers) reaches it, and what the art draws is clipped like everything
// else to the part of the screen the terminal has.
//
// The art is played as host/screen/screen_art.h passes it, with automatic wrap off at the
// start, on a screen of 80 x 25 (art running past the last row scrolls it). Colours beyond
// the PC's become the nearest PC colour; a bright background shows as its dark partner. The
// plug-in's cursor and colour are as they were.
#pragma once

#include <string_view>

#include "host/screen/screen_grid.h"

namespace vantrel {

void drawScreenFile(Canvas& canvas, std::string_view bytes, Charset charset);

}  // namespace vantrel
