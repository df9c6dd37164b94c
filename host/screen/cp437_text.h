// Code page 437, the plug-in's character set, as UTF-8 for terminals that read Unicode.
//
// The letters, box drawing, blocks and symbols 0x20..0xFF come from the C library's
// converter (iconv, "CP437"). Its table maps the control bytes 0x00..0x1F and 0x7F onto the
// control characters themselves, which would move a terminal's cursor or start an escape
// sequence; here they are the pictures a PC's screen shows for them instead (0x03 a heart,
// 0x10 a right-pointing triangle, 0x7F a house), so every byte takes exactly one cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// The UTF-8 form of one code page 437 byte, control bytes as their pictures (0x00 as a
// blank). A byte the C library cannot convert shows as '?'.
std::string_view cp437ToUtf8(std::uint8_t byte);

// A whole text, each byte as above.
std::string cp437ToUtf8(std::string_view text);

// True for the bytes that are control characters in ASCII: 0x00..0x1F and 0x7F.
constexpr bool isControlByte(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace vantrel
