#include "host/os/message.h"

#include <unistd.h>

#include <cstdint>

#include "host/os/file_io.h"

namespace vantrel {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` and its code point, or
// 0 when it does not start with one (a stray byte, an overlong form, a surrogate).
std::size_t utf8Sequence(std::string_view text, char32_t& point) {
  const auto first = static_cast<unsigned char>(text[0]);
  std::size_t length = first < 0xC2   ? 0
                       : first < 0xE0 ? 2
                       : first < 0xF0 ? 3
                       : first < 0xF5 ? 4
                                      : 0;
  if (length == 0 || text.size() < length) return 0;
  point = first & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return 0;
    point = point << 6 | (next & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

bool printablePoint(char32_t point) {
  if (point >= 0x80 && point <= 0x9F) return false;  // C1 controls
  if ((point >= 0x200B && point <= 0x200F) || (point >= 0x2028 && point <= 0x202E) ||
      (point >= 0x2060 && point <= 0x206F) || point == 0xFEFF) {
    return false;
  }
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
  line += shownText(ending);
  line += '\n';
  static_cast<void>(writeAll(STDERR_FILENO, line));
}

}  // namespace vantrel
