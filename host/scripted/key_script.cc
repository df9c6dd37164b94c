#include "host/scripted/key_script.h"

#include "host/os/message.h"

namespace vantrel {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

KeyScriptError errorAt(std::size_t position, std::string_view what) {
  return {"key script, byte " + std::to_string(position + 1) + ": " + std::string(what)};
}

// A byte of the script as an error message shows it: a control byte, which a terminal would
// act on, stands as \xHH.
std::string shownByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte != 0x7F) return std::string(1, c);
  std::string text;
  appendHexEscape(text, byte);
  return text;
}

}  // namespace

std::variant<std::vector<KeyStep>, KeyScriptError> parseKeyScript(std::string_view script) {
  std::vector<KeyStep> steps;
  auto key = [&](unsigned char code) { steps.push_back({KeyStep::Kind::key, code}); };
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '{') {
      std::size_t close = script.find('}', i);
      if (close == std::string_view::npos) return errorAt(i, "'{' without its '}'");
      std::string_view digits = script.substr(i + 1, close - i - 1);
      if (digits.empty()) return errorAt(i, "'{}' needs a number of polls");
      std::uint64_t polls = 0;
      for (char d : digits) {
        if (d < '0' || d > '9') return errorAt(i, "'{N}' takes a decimal number");
        polls = polls * 10 + static_cast<std::uint64_t>(d - '0');
        if (polls > kMaxScriptWait) {
          return errorAt(i, "a wait of at most " + std::to_string(kMaxScriptWait) + " polls");
        }
      }
      if (polls > 0) steps.push_back({KeyStep::Kind::wait, polls});
      i = close;
    } else if (c != '\\') {
      key(static_cast<unsigned char>(c));
    } else if (i + 1 == script.size()) {
      return errorAt(i, "'\\' at the end of the script");
    } else {
      switch (script[++i]) {
        case 'r':
          key(13);
          break;
        case 'n':
          key(10);
          break;
        case 'e':
          key(27);
          break;
        case 't':
          key(9);
          break;
        case '\\':
          key('\\');
          break;
        case '{':
          key('{');
          break;
        case 'x': {
          int high = i + 1 < script.size() ? hexValue(script[i + 1]) : -1;
          int low = i + 2 < script.size() ? hexValue(script[i + 2]) : -1;
          if (high < 0 || low < 0) return errorAt(i - 1, "'\\x' needs two hex digits");
          key(static_cast<unsigned char>(high * 16 + low));
          i += 2;
          break;
        }
        default:
          return errorAt(i - 1, "unknown escape '\\" + shownByte(script[i]) + "'");
      }
    }
  }
  return steps;
}

}  // namespace vantrel
