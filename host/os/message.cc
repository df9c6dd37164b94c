/*
 * Turns text into what a terminal can show and writes it as one line to standard error. shownText
 * takes the text piece by piece, a piece being one character or the escapes that stand for it, and
 * holds the limit against the shown size, not the size of the input.
 */
#include "host/os/message.h"

#include <unistd.h>

#include <cstdint>

#include "host/os/file_io.h"
#include "host/os/utf8.h"

namespace vantrel {
namespace {

bool printablePoint(char32_t point) {
  if (point >= 0x80 && point <= 0x9F) return false;  // C1 controls
  if ((point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
      (point >= 0x2060 && point <= 0x206F) || point == 0xFEFF) {
    return false;
  }
  // The mask covers the last two code points of each plane: 0x1FFFE and 0x1FFFF both give 0xFFFE.
  return (point & 0xFFFE) != 0xFFFE;  // not a noncharacter
}

}  // namespace

std::string shownText(std::string_view text, std::size_t limit) {
  std::string shown;
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::string piece;
    std::size_t used = 1;
    char32_t point = 0;
    if (byte >= 0x20 && byte < 0x7F) {
      piece.assign(1, text[0]);
    } else if (std::size_t length = byte >= 0x80 ? utf8Sequence(text, point) : 0;
               length > 0 && printablePoint(point)) {
      piece.assign(text.substr(0, length));
      used = length;
    } else {
      // A valid but unprintable sequence is escaped whole, so U+009B uses both its bytes, C2 and
      // 9B. An invalid one gives up a single byte, and decoding starts again at the next.
      for (std::size_t i = 0; i < (length > 0 ? length : 1); ++i) {
        appendHexEscape(piece, static_cast<unsigned char>(text[i]));
      }
      used = length > 0 ? length : 1;
    }
    if (shown.size() + piece.size() > limit) return shown + "...";
    shown += piece;
    text.remove_prefix(used);
  }
  return shown;
}

void writeMessage(std::string_view program, std::string_view text, std::string_view ending) {
  std::string line(program);
  line += ": ";
  line += shownText(text);
  // Cut apart from `text`, with a limit of its own, so a long text cannot push the ending out.
  line += shownText(ending);
  line += '\n';
  static_cast<void>(writeAll(STDERR_FILENO, line));
}

}  // namespace vantrel
