#include "host/files/door32_file.h"

#include <charconv>
#include <optional>

#include "host/os/file_io.h"

namespace vantrel {
namespace {

constexpr int kNodeLine = 11;

std::string_view trimmed(std::string_view text) {
  const std::string_view blanks = " \t\r";
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Line `number` (from 1) without its line end, or nothing when the text has fewer lines.
std::optional<std::string_view> line(std::string_view text, int number) {
  for (int i = 1; i < number; ++i) {
    std::size_t end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    text.remove_prefix(end + 1);
  }
  // Nothing after the last line end counts as no line, whereas an empty line that has its own line
  // end is returned as empty.
  if (text.empty()) return std::nullopt;
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::variant<Door32Drop, Door32Error> parseDoor32(std::string_view text) {
  std::optional<std::string_view> nodeLine = line(text, kNodeLine);
  if (!nodeLine) return Door32Error{"line 11 (the node number) is missing"};
  std::string_view value = trimmed(*nodeLine);
  std::int16_t node = 0;
  auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), node);
  // from_chars stops at the first byte it cannot use, so '3a' parses as 3 and only the end test
  // rejects it; 40000 fails with an out of range error.
  if (value.empty() || error != std::errc() || end != value.data() + value.size()) {
    return Door32Error{"line 11 is '" + std::string(value) +
                       "', not a node number from -32768 to 32767"};
  }
  return Door32Drop{node};
}

std::variant<Door32Drop, Door32Error> readDoor32File(const std::filesystem::path& path) {
  OsResult<std::string> text = readWholeFile(path);
  if (!text) return Door32Error{"cannot read the DOOR32.SYS file '" + path.string() + "'"};
  auto parsed = parseDoor32(*text);
  if (auto* error = std::get_if<Door32Error>(&parsed)) {
    error->message = "DOOR32.SYS file '" + path.string() + "': " + error->message;
  }
  return parsed;
}

}  // namespace vantrel
