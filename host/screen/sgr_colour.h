// A PC attribute's parts and the SGR parameters that set it whole on an ANSI terminal. The
// attribute's bits: foreground colour 0-2, bright 3, background colour 4-6, blink 7.
#pragma once

#include <cstdint>
#include <string>

#include "host/screen/pc_colours.h"

namespace vantrel {

inline bool isBright(std::uint8_t attribute) {
  return (attribute & 0x08) != 0;
}
inline bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}
inline int foreground(std::uint8_t attribute) {
  return attribute & 0x07;
}
inline int background(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}

// Appends `value` to SGR parameters, after a ';' when there are some.
inline void addParameter(std::string& parameters, int value) {
  if (!parameters.empty()) parameters += ';';
  parameters += std::to_string(value);
}

// The parameters that set `attribute` whatever the terminal had: a reset, then bold and blink
// where it has them, the foreground (bright ones as both the normal and the bright colour, so
// that terminals that show bold as bright and those that know the bright colours both show
// it) and the background ("0;1;33;93;44").
inline std::string wholeColourParameters(std::uint8_t attribute) {
  std::string parameters = "0";
  if (isBright(attribute)) addParameter(parameters, 1);
  if (blinks(attribute)) addParameter(parameters, 5);
  addParameter(parameters, 30 + ansiColourOf(foreground(attribute)));
  if (isBright(attribute)) addParameter(parameters, 90 + ansiColourOf(foreground(attribute)));
  addParameter(parameters, 40 + ansiColourOf(background(attribute)));
  return parameters;
}

}  // namespace vantrel
