/*
 * Turns the leading part of a text into a 16-bit number in one pass over blanks, sign and digits,
 * clamping after each digit so that input of any length cannot overflow.
 */
#include "config/leading_number.h"

#include <cstddef>
#include <limits>

namespace vantrel {
namespace {

bool isBlank(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::int16_t leadingNumber(std::string_view text) {
  constexpr long kMax = std::numeric_limits<std::int16_t>::max();
  constexpr long kMin = std::numeric_limits<std::int16_t>::min();
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;  // Invariant: kMin <= value <= kMax, saturated as digits come.
  for (; i < text.size() && isDigit(text[i]); ++i) {
    long digit = text[i] - '0';
    // Negative numbers are built downwards so that -32768 is reached exactly. The clamped value
    // keeps this step within 327689 either way.
    value = negative ? value * 10 - digit : value * 10 + digit;
    if (value > kMax) value = kMax;
    if (value < kMin) value = kMin;
  }
  return static_cast<std::int16_t>(value);
}

}  // namespace vantrel
