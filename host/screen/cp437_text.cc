/*
 * Turns code page 437 bytes into UTF-8 through a table of 256 strings, built on first use and only
 * read from then on. Control bytes and 0x7F get fixed pictures, the rest of ASCII stands for
 * itself, and only 0x80 and up goes through iconv. The text overload joins the results of the
 * single-byte lookup.
 */
#include "host/screen/cp437_text.h"

#include <iconv.h>

#include <array>

namespace vantrel {
namespace {

// The pictures of the control bytes 0x00..0x1F, which iconv leaves as controls (see the
// header). Kept here because no converter of the C library gives them.
constexpr std::array<std::string_view, 32> kControlPictures = {
    " ",      "\u263A", "\u263B", "\u2665", "\u2666", "\u2663", "\u2660", "\u2022",
    "\u25D8", "\u25CB", "\u25D9", "\u2642", "\u2640", "\u266A", "\u266B", "\u263C",
    "\u25BA", "\u25C4", "\u2195", "\u203C", "\u00B6", "\u00A7", "\u25AC", "\u21A8",
    "\u2191", "\u2193", "\u2192", "\u2190", "\u221F", "\u2194", "\u25B2", "\u25BC",
};
constexpr std::string_view kDeletePicture = "\u2302";

std::string convertWithIconv(iconv_t converter, std::uint8_t byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* inPointer = &in;
  char* outPointer = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  // Puts the converter back in its initial state, since one descriptor serves all the high bytes
  // in turn.
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) ==
          static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return "?";
  }
  return std::string(out, static_cast<std::size_t>(outPointer - out));
}

std::array<std::string, 256> buildTable() {
  std::array<std::string, 256> table;
  iconv_t converter = iconv_open("UTF-8", "CP437");
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    auto b = static_cast<std::uint8_t>(byte);
    if (b < 0x20) {
      table[b] = kControlPictures[b];
    } else if (b == 0x7F) {
      table[b] = kDeletePicture;
    } else if (b < 0x7F) {
      table[b] = std::string(1, static_cast<char>(b));
    } else if (converter == reinterpret_cast<iconv_t>(-1)) {
      table[b].assign(1, '?');
    } else {
      table[b] = convertWithIconv(converter, b);
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  return table;
}

const std::array<std::string, 256>& table() {
  static const std::array<std::string, 256> built = buildTable();
  return built;
}

}  // namespace

// The view points into the static table, so it outlives the call and needs no copy.
std::string_view cp437ToUtf8(std::uint8_t byte) {
  return table()[byte];
}

std::string cp437ToUtf8(std::string_view text) {
  std::string out;
  // No picture above takes more than three bytes in UTF-8.
  out.reserve(text.size() * 3);
  for (char c : text) out += cp437ToUtf8(static_cast<std::uint8_t>(c));
  return out;
}

}  // namespace vantrel
