#include "host/scripted/key_script.h"

#include <optional>

#include "host/os/message.h"

namespace vantrel {
namespace {

// The escapes that stand for one key each; \x and {N} are read on their own.
constexpr struct {
  char letter;
  unsigned char key;
} kKeyEscapes[] = {{'r', 13}, {'n', 10}, {'e', 27}, {'t', 9}, {'\\', '\\'}, {'{', '{'}};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

ParseError errorAt(std::size_t position, std::string_view what) {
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

// What one piece of the script stands for: a step (none for a wait of no polls) and the
// length of the piece, or what is wrong with it.
struct Piece {
  std::optional<KeyStep> step;
  std::size_t length;
};
using PieceOrError = std::variant<Piece, ParseError>;

// {N} at `at`.
PieceOrError readWait(std::string_view script, std::size_t at) {
  const std::size_t close = script.find('}', at);
  if (close == std::string_view::npos) return errorAt(at, "'{' without its '}'");
  const std::string_view digits = script.substr(at + 1, close - at - 1);
  if (digits.empty()) return errorAt(at, "'{}' needs a number of polls");
  std::uint64_t polls = 0;
  for (char d : digits) {
    if (d < '0' || d > '9') return errorAt(at, "'{N}' takes a decimal number");
    polls = polls * 10 + static_cast<std::uint64_t>(d - '0');
    if (polls > kMaxScriptWait) {
      return errorAt(at, "a wait of at most " + std::to_string(kMaxScriptWait) + " polls");
    }
  }
  std::optional<KeyStep> step;
  if (polls > 0) step = KeyStep{KeyStep::Kind::wait, polls};
  return Piece{step, close - at + 1};
}

// The escape whose backslash is at `at`.
PieceOrError readEscape(std::string_view script, std::size_t at) {
  if (at + 1 == script.size()) return errorAt(at, "'\\' at the end of the script");
  const char letter = script[at + 1];
  for (const auto& escape : kKeyEscapes) {
    if (escape.letter == letter) return Piece{KeyStep{KeyStep::Kind::key, escape.key}, 2};
  }
  if (letter != 'x') return errorAt(at, "unknown escape '\\" + shownByte(letter) + "'");
  const int high = at + 2 < script.size() ? hexValue(script[at + 2]) : -1;
  const int low = at + 3 < script.size() ? hexValue(script[at + 3]) : -1;
  if (high < 0 || low < 0) return errorAt(at, "'\\x' needs two hex digits");
  return Piece{KeyStep{KeyStep::Kind::key, static_cast<std::uint64_t>(high * 16 + low)}, 4};
}

PieceOrError readPiece(std::string_view script, std::size_t at) {
  if (script[at] == '{') return readWait(script, at);
  if (script[at] == '\\') return readEscape(script, at);
  return Piece{KeyStep{KeyStep::Kind::key, static_cast<unsigned char>(script[at])}, 1};
}

}  // namespace

std::variant<std::vector<KeyStep>, ParseError> parseKeyScript(std::string_view script) {
  std::vector<KeyStep> steps;
  for (std::size_t at = 0; at < script.size();) {
    PieceOrError piece = readPiece(script, at);
    if (auto* error = std::get_if<ParseError>(&piece)) return std::move(*error);
    const Piece& read = std::get<Piece>(piece);
    if (read.step) steps.push_back(*read.step);
    at += read.length;
  }
  return steps;
}

}  // namespace vantrel
