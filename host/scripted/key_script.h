// The caller a scripted host plays: a key script, read byte by byte, each byte one key,
// except for these escapes:
//   \r  Enter (13)     \n  10     \e  Escape (27)    \t  9
//   \\  a backslash    \{  a brace     \xHH  the byte HH (two hex digits)
//   {N} N polls that find no key (N from 1 to kMaxScriptWait)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/os/parse_error.h"

namespace vantrel {

inline constexpr std::uint64_t kMaxScriptWait = 100'000'000;

struct KeyStep {
  enum class Kind { key, wait };
  Kind kind;
  std::uint64_t value;  // the key's code, or the number of empty polls
};

std::variant<std::vector<KeyStep>, ParseError> parseKeyScript(std::string_view script);

}  // namespace vantrel
