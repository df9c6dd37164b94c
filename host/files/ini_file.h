// The hosts' INI reader. One `key = value` a line; keys match without regard to case;
// blanks around key and value are dropped; a value in double quotes keeps exactly what
// stands between them. Lines that start with ';' or '#', blank lines, lines without '=' and
// [section] lines are skipped. When a key stands twice the first wins. Line ends may be LF
// or CR LF, a UTF-8 byte-order mark before the first line is passed over, and a value ends
// at a zero byte. Values are bytes, passed on unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The value of `key` in the INI text `text`.
std::optional<std::string> findIniValue(std::string_view text, std::string_view key);

// The most an INI file may hold. A file that is larger, or that is not a regular file (a
// pipe, a device, a directory), cannot be read.
inline constexpr std::uint64_t kIniFileLimit = 4 << 20;

// The value of `key` in the file at `dosPath` plus ".INI", cut to room - 1 bytes. A file
// that cannot be read makes every key missing.
std::optional<std::string> readIniFileValue(std::string_view dosPath, std::string_view key,
                                            std::size_t room);

// The INI files of one run. Each file is read at the first lookup in it and kept: the
// plug-in looks up all its keys at the start of a run, one file read each would be most of
// what the run costs. Every lookup answers as readIniFileValue would on the file as it was
// at that first read (a file that could not be read stays missing).
class IniFiles {
 public:
  std::optional<std::string> value(std::string_view dosPath, std::string_view key,
                                   std::size_t room);

 private:
  std::map<std::string, std::optional<std::string>, std::less<>> texts_;  // by DOS path
};

}  // namespace vantrel
