// A screen as a web page, for a board's website: NNN.html beside a snapshot's .txt, .ans and
// .png (host/screen/snapshot_writer.h).
//
// The page is one self-contained file, UTF-8, with no script and nothing fetched from
// elsewhere (no font, no image, no style sheet), so a web server serves it as it is and a
// browser shows it from a disk as well. It holds:
//  - a <title>, the text it is given;
//  - one <pre> of the 25 rows, each row its 80 characters and a line feed: the text of the
//    <pre> is the .txt snapshot's, character for character (code page 437 as Unicode, the
//    control bytes as the pictures a PC shows for them), so it can be copied, searched and
//    read aloud line by line;
//  - the cells' colours as runs of <span>s with classes: fN the foreground (the 16 PC
//    colours), gN the background (the 8 dark ones), b blinking, an animation of about once a
//    second that a reader who asks the browser for reduced motion does not get (the text
//    then stands still, as in the .png). Runs in light grey on black need no span;
//  - the art's box drawing, shade and block characters (code page 437 0xB0..0xDF) in runs
//    marked aria-hidden, so a screen reader reads a row's words and not the lines around
//    them; the characters stay in the text.
// Each cell is 8 x 16 CSS pixels in the browser's monospaced font, like the .png's 640 x 400;
// the sizes scale with the browser's zoom. Text of the screen (callers' names among it) is
// escaped, so nothing on the screen can become markup.
#pragma once

#include <string>
#include <string_view>

#include "host/screen/screen_grid.h"

namespace vantrel {

// The pages' title for a board called `boardName`: "BOARD: last callers", or "Last callers"
// when the board has no name.
std::string snapshotPageTitle(std::string_view boardName);

// The page of `grid`. `title` is UTF-8; a byte of it that is not is shown as U+FFFD, a
// control character as a blank.
std::string snapshotHtml(const ScreenGrid& grid, std::string_view title);

}  // namespace vantrel
