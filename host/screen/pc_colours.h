// The PC's eight text colours and ANSI's. A PC attribute's colour bits run blue, green, red
// (1 blue, 4 red, 6 brown); ANSI's colour numbers (SGR 30 + n, 40 + n) run red, green,
// blue (1 red, 4 blue, 3 yellow). Swapping the red and blue bits maps either way, so one
// table serves both directions. tools/vantrel-background keeps a copy of the table, which
// tests/background_tool_test.cc holds equal to this one.
#pragma once

#include <array>
#include <cstdint>

namespace vantrel {

inline constexpr std::array<std::uint8_t, 8> kPcAnsiColourOrder = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour number (0..7) of the PC colour in `pc`'s low three bits.
constexpr int ansiColourOf(int pc) {
  return kPcAnsiColourOrder[static_cast<std::size_t>(pc & 7)];
}

// The PC colour (0..15) of an ANSI colour number (0..15, 8..15 the bright ones).
constexpr int pcColourOf(int ansi) {
  return kPcAnsiColourOrder[static_cast<std::size_t>(ansi & 7)] | (ansi & 8);
}

}  // namespace vantrel
