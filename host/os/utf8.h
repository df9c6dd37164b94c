// UTF-8 as the hosts read it: where messages, the host log and web pages show text that
// came from outside, and where the INI file is checked for an editor's UTF-8.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantrel {

// The length of the valid UTF-8 sequence of two or more bytes at the start of `text` and
// its code point, or 0 when it does not start with one (an ASCII byte, a stray byte, an
// overlong form, a surrogate, a value past U+10FFFF).
inline std::size_t utf8Sequence(std::string_view text, char32_t& point) {
  if (text.empty()) return 0;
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

}  // namespace vantrel
