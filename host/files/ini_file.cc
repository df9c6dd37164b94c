/*
 * Looks up INI keys by walking the text line by line through views, copying only the value it
 * returns. The one-off read and the cached read end in the same helper, which cuts the value to
 * the caller's room, so they answer alike. The cache holds whole texts, not values, and also
 * remembers failed reads.
 */
#include "host/files/ini_file.h"

#include <algorithm>

#include "host/dos_path.h"
#include "host/os/file_io.h"

namespace vantrel {
namespace {

std::string_view trimBlanks(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// The quotes are handled before the zero byte, so a zero byte inside quotes still ends the value.
// Text after the closing quote is dropped: "a" trailing gives a. Without a closing quote the
// opening one stays part of the value.
std::string valueOf(std::string_view raw) {
  raw = trimBlanks(raw);
  if (raw.size() >= 2 && raw.front() == '"') {
    std::size_t close = raw.find('"', 1);
    if (close != std::string_view::npos) raw = raw.substr(1, close - 1);
  }
  return std::string(raw.substr(0, raw.find('\0')));
}

}  // namespace

std::optional<std::string> findIniValue(std::string_view text, std::string_view key) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a line end. Adding 1 to npos would wrap to 0 and read the same text
    // again without end.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view content = trimBlanks(line);
    // Tested after trimming, so indented comments are skipped too. Section lines do not divide the
    // keys: the first match in the whole text counts.
    if (content.empty() || content[0] == ';' || content[0] == '#' || content[0] == '[') continue;
    std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) continue;
    if (equalIgnoringCase(trimBlanks(content.substr(0, equals)), key)) {
      return valueOf(content.substr(equals + 1));
    }
  }
  return std::nullopt;
}

namespace {

// The whole file at `dosPath` plus ".INI", or nothing when it cannot be read.
std::optional<std::string> readIniText(std::string_view dosPath) {
  OsResult<std::string> text =
      readWholeFile(mapDosPath(std::string(dosPath) + ".INI"), kIniFileLimit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

std::optional<std::string> lookUp(const std::optional<std::string>& text, std::string_view key,
                                  std::size_t room) {
  if (!text) return std::nullopt;
  std::optional<std::string> value = findIniValue(*text, key);
  // One byte of the room is held back: room 5 keeps 4 bytes. Room 0 is handled apart because 0 - 1
  // would wrap; it gives an empty value, not a missing one.
  if (value) value->resize(std::min(value->size(), room > 0 ? room - 1 : 0));
  return value;
}

}  // namespace

std::optional<std::string> readIniFileValue(std::string_view dosPath, std::string_view key,
                                            std::size_t room) {
  return lookUp(readIniText(dosPath), key, room);
}

std::optional<std::string> IniFiles::value(std::string_view dosPath, std::string_view key,
                                           std::size_t room) {
  auto it = texts_.find(dosPath);
  // A failed read is stored as an empty optional, so it is not tried again. Paths are compared
  // byte for byte, so two spellings of one file are read separately.
  if (it == texts_.end()) it = texts_.emplace(std::string(dosPath), readIniText(dosPath)).first;
  return lookUp(it->second, key, room);
}

}  // namespace vantrel
