// The host's screen files: ANSI art (NAME.ANS) or plain text (NAME.ASC) in the screen
// directory, the name matched without regard to case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The most a screen file may hold: ANSI art of a screen is a few kilobytes, the largest
// animations a few megabytes. A larger file, or one that is not a regular file (a pipe, a
// device), is not shown.
inline constexpr std::uint64_t kScreenFileLimit = 16 << 20;

// The bytes of NAME.ANS, else of NAME.ASC, up to the first 0x1A (the end-of-file mark
// that comes before a SAUCE record), or nothing when neither can be read.
std::optional<std::string> readScreenFile(const std::filesystem::path& directory,
                                          std::string_view name);

}  // namespace vantrel
