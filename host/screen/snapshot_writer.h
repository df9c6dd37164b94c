// A screen in the formats of the BBS art world, for an operator to look at and to share:
//
//   NNN.txt  25 lines of 80 characters, UTF-8, each ending in a line feed.
//   NNN.ans  the 80 x 25 screen as ANSI art in code page 437: a colour reset, then each row
//            placed by an explicit cursor position and written in full (so neither a viewer
//            that wraps at once after the 80th column nor one that waits for the next
//            character can shift a row), then 0x1A and a 128-byte SAUCE record (character
//            data, ANSi, 80 columns, 25 lines, blinking rather than bright backgrounds, the
//            8-pixel IBM VGA font). The pictures of the control bytes (a heart for 0x03)
//            are written as '?', since viewers obey those bytes. Colours are written as SGR 0, 1
//            (bright foreground), 5 (blink), 30-37 and 40-47, which every ANSI viewer knows; a
//            bright background, which a PC attribute cannot hold beside blink, is written as its
//            dark form.
//   NNN.png  that .ans rendered by libansilove with the IBM PC font: 640 x 400 pixels, one
//            8 x 16 cell per character, blinking text shown in its visible phase.
//   NNN.html the screen as a web page titled `pageTitle` (host/screen/snapshot_html.h).
//
// Each file is written whole to a new file and renamed over the old one, so a reader (a web
// server serving the directory) sees the old page or the new, never part of one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "host/os/os_error.h"
#include "host/screen/screen_model.h"

namespace vantrel {

inline constexpr int kSnapshotPngWidth = 640;
inline constexpr int kSnapshotPngHeight = 400;

std::string screenText(const ScreenModel& screen);

// `title` (at most 35 characters are kept) and `date` ("CCYYMMDD") go into the SAUCE record.
std::string screenAnsiArt(const ScreenModel& screen, std::string_view title, std::string_view date);

// The part of an ANSI art file that a viewer shows: everything before the first 0x1A.
std::string_view ansiArtBody(std::string_view file);

// Writes `screen` as NNN.txt, NNN.ans, NNN.html and NNN.png into `directory`, NNN being
// `number` in three or more digits. A failure names the file that could not be written or
// rendered.
OsStatus writeSnapshot(const ScreenModel& screen, const std::filesystem::path& directory,
                       int number, std::string_view pageTitle);

}  // namespace vantrel
