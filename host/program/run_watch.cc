/*
 * Listens to the calls passing from the plug-in to the host behind and derives operator messages
 * from them. A lookup makes lookAt examine its INI file once, then records or clears the latest
 * missing key; printText uses that record when the missing-key screen comes through. The sets of
 * paths and keyReported_ keep messages from repeating.
 */
#include "host/program/run_watch.h"

#include <algorithm>

#include "host/dos_path.h"
#include "host/files/ini_file.h"
#include "host/os/file_io.h"
#include "host/os/utf8.h"
#include "run/error_screen.h"

namespace vantrel {
namespace {

std::string iniFileOf(std::string_view path) {
  return mapDosPath(std::string(path) + ".INI").string();
}

// `text` without its comment lines (';' or '#' first), which are never shown: a sysop's
// comment in UTF-8 beside code page 437 values is no fault.
std::string withoutComments(std::string_view text) {
  std::string kept;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    const std::size_t first = line.find_first_not_of(" \t");
    // Blank lines are kept too; being ASCII, they cannot change the UTF-8 verdict.
    if (first == std::string_view::npos || (line[first] != ';' && line[first] != '#')) {
      kept += line;
      kept += '\n';
    }
    // A last line without a newline has end == size, so end + 1 would go past the text: for "a=1",
    // 3 characters are removed, not 4.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return kept;
}

}  // namespace

bool isUtf8BeyondAscii(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  bool beyond = false;
  for (std::size_t i = 0; i < text.size();) {
    const auto first = static_cast<unsigned char>(text[i]);
    if (first < 0x80) {
      ++i;
      continue;
    }
    char32_t point = 0;
    const std::size_t length = utf8Sequence(text.substr(i), point);
    // One invalid sequence settles it for the whole text, even after valid ones, since code page
    // 437 bytes can form a valid pair by chance.
    if (length == 0) return false;
    beyond = true;
    i += length;
  }
  return beyond;
}

void RunWatch::printText(std::string_view text) {
  // A file in unreadable_ is left out because lookAt has already said that every key in it is
  // missing.
  if (text.starts_with(kMissingKeyCode) && lastMissing_ && !keyReported_ &&
      !unreadable_.contains(lastMissing_->path)) {
    keyReported_ = true;
    messages_.say("'" + iniFileOf(lastMissing_->path) + "' lacks the key '" + lastMissing_->key +
                  "': the caller sees error screen 001");
  }
  ForwardingHost::printText(text);
}

std::optional<std::string> RunWatch::readIniValue(std::string_view path, std::string_view key,
                                                  std::size_t room) {
  lookAt(std::string(path));
  std::optional<std::string> value = ForwardingHost::readIniValue(path, key, room);
  // A key that is found clears the record, so a miss the plug-in coped with earlier is not blamed
  // for a later error screen.
  if (value) {
    lastMissing_.reset();
  } else {
    lastMissing_ = Missing{std::string(path), std::string(key)};
  }
  return value;
}

void RunWatch::lookAt(const std::string& path) {
  // The path goes in before the file is read, so a failed read is neither repeated nor reported
  // twice. Paths count as spelt: two spellings of one file are two entries.
  if (!looked_.insert(path).second) return;
  const std::string file = iniFileOf(path);
  OsResult<std::string> text = readWholeFile(file, kIniFileLimit);
  if (!text) {
    unreadable_.insert(path);
    messages_.say("the INI file cannot be read: " + text.error().as("read", file).message() +
                  " (every key in it is missing)");
    return;
  }
  if (isUtf8BeyondAscii(withoutComments(*text))) {
    messages_.say("'" + file +
                  "' is written in UTF-8, but its text is shown in code page 437 (\"ü\" as "
                  "\"├╝\"): convert it with iconv -f UTF-8 -t CP437");
  }
}

}  // namespace vantrel
