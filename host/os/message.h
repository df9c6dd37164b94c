// The program's messages to the operator, on standard error: one line each, "vantrel: what
// went wrong". A message often quotes what came from outside (a file name, a line of a drop
// file, an option's value), and the operator's terminal must show it, not obey it:
//  - Messages are UTF-8. Printable ASCII and valid UTF-8 sequences of printable characters
//    go out as they are (a path with umlauts stays readable).
//  - Every other byte is shown as \xHH: the control bytes 0x00-0x1F and 0x7F, every byte of
//    a sequence that is not valid UTF-8 (a lone 0x9B, which 8-bit terminals take as CSI,
//    and every other stray byte from 0x80 up, code page 437 text included), the C1
//    controls U+0080-U+009F written in UTF-8, and the invisible characters that reorder or
//    hide text (U+200B-U+200F, U+2028-U+202E, U+2060-U+206F, U+FEFF).
//  - A message is cut to kMessageLimit bytes as shown, at a character, and then ends in
//    "...": a 10 MB line of a drop file gives a line the operator can read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

inline constexpr std::size_t kMessageLimit = 512;

// A byte that cannot be shown as it is stands as \xHH, in upper-case hex, wherever the
// program shows bytes: in messages, in error texts, in the trace.
inline constexpr char kHexDigits[] = "0123456789ABCDEF";
inline void appendHexEscape(std::string& to, unsigned char byte) {
  to += {'\\', 'x', kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
}

// `text` as a message shows it, at most `limit` bytes (plus "..." when it was cut).
std::string shownText(std::string_view text, std::size_t limit = kMessageLimit);

// Writes "program: text", then `ending` (the program's own words, such as a hint where to
// look), then a line end to standard error in one write; `text` and `ending` shown as
// shownText shows them, `text` cut. A message that cannot be written is lost; nothing else
// happens.
void writeMessage(std::string_view program, std::string_view text, std::string_view ending = {});

}  // namespace vantrel
