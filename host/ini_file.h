// The hosts' INI reader. One `key = value` a line; keys match without regard to case;
// blanks around key and value are dropped; a value in double quotes keeps exactly what
// stands between them. Lines that start with ';' or '#', blank lines, lines without '=' and
// [section] lines are skipped. When a key stands twice the first wins. Line ends may be LF
// or CR LF, a UTF-8 byte-order mark before the first line is passed over, and a value ends
// at a zero byte. Values are bytes, passed on unchanged.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The value of `key` in the INI text `text`.
std::optional<std::string> findIniValue(std::string_view text, std::string_view key);

// The value of `key` in the file at `dosPath` plus ".INI", cut to room - 1 bytes. A file
// that cannot be read makes every key missing.
std::optional<std::string> readIniFileValue(std::string_view dosPath, std::string_view key,
                                            std::size_t room);

}  // namespace vantrel
