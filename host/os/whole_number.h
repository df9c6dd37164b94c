// A whole number that stands alone in a piece of text: an option's value, a line of a drop
// file. Nothing may stand before or after it, not even a blank.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace vantrel {

// `text` as a `Number` in decimal; nothing when it is empty, holds anything else, or does not
// fit.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace vantrel
