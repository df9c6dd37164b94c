#include "host/screen/screen_art.h"

#include <algorithm>
#include <cstdint>

#include "host/screen/cp437_text.h"

namespace vantrel {
namespace {

constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::uint8_t kEscape = 0x1B;

// The bytes of ANSI art that act on the terminal as they stand.
bool isLayoutControl(std::uint8_t byte) {
  return byte == '\r' || byte == '\n' || byte == '\b' || byte == '\t';
}

// The escape sequence at the start of `bytes` (which starts with ESC): how long it is and
// whether it goes out. Only whole CSI sequences (ESC [, parameters, a final byte) do, which
// is all that ANSI art uses; any other escape (one that would start a string or switch the
// character set) is dropped with the byte after it, and a CSI sequence cut short by the end
// of the bytes or by a byte that cannot be in it is dropped up to that byte.
struct EscapeSequence {
  std::size_t length;
  bool sent;
};

// A CSI sequence longer than this, or with more parameters, is no ANSI art's; terminals
// that keep a fixed number of parameters (libvterm among them) overrun on them.
constexpr std::size_t kMaxCsiBytes = 64;
constexpr std::size_t kMaxCsiParameters = 16;

// Whether the whole CSI sequence `csi` may reach the terminal: it draws or moves, and
// neither asks the terminal to answer (device status "n", device attributes "c", window
// operations and reports "t"), whose answer would come back as the caller's keys, nor is
// too long for a terminal to take.
bool isHarmlessCsi(std::string_view csi) {
  const char final = csi.back();
  if (final == 'c' || final == 'n' || final == 't') return false;
  // A sub-parameter (after ':') takes a parameter's place as much as one after ';' does.
  const auto separators =
      std::count_if(csi.begin(), csi.end(), [](char c) { return c == ';' || c == ':'; });
  const auto parameters = static_cast<std::size_t>(separators) + 1;
  return csi.size() <= kMaxCsiBytes && parameters <= kMaxCsiParameters;
}

EscapeSequence escapeSequence(std::string_view bytes) {
  if (bytes.size() < 2) return {bytes.size(), false};
  if (bytes[1] != '[') return {2, false};
  for (std::size_t i = 2; i < bytes.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte >= 0x40 && byte <= 0x7E) return {i + 1, isHarmlessCsi(bytes.substr(0, i + 1))};
    if (byte < 0x20 || byte > 0x3F) return {i, false};
  }
  return {bytes.size(), false};
}

}  // namespace

std::string screenFileForTerminal(std::string_view bytes, Charset charset) {
  bytes = bytes.substr(0, std::min(bytes.find(static_cast<char>(kEndOfFile)), bytes.size()));
  std::string out;
  // Whether the byte before is a character the art drew: only then may it be repeated.
  bool afterCharacter = false;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto byte = static_cast<std::uint8_t>(bytes[i]);
    if (byte == kEscape) {
      EscapeSequence sequence = escapeSequence(bytes.substr(i));
      const bool repeat = sequence.sent && bytes[i + sequence.length - 1] == 'b';
      if (sequence.sent && (!repeat || afterCharacter)) out += bytes.substr(i, sequence.length);
      afterCharacter = false;
      i += sequence.length;
      continue;
    }
    afterCharacter = !isLayoutControl(byte) && (charset == Charset::utf8 || !isControlByte(byte));
    if (charset == Charset::cp437 || isLayoutControl(byte)) {
      out += static_cast<char>(byte);
    } else {
      out += cp437ToUtf8(byte);
    }
    ++i;
  }
  return out;
}

}  // namespace vantrel
