// The host's screen files: ANSI art (NAME.ANS) or plain text (NAME.ASC) in the screen
// directory, the name matched without regard to case.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The bytes of NAME.ANS, else of NAME.ASC, up to the first 0x1A (the end-of-file mark
// that comes before a SAUCE record), or nothing when neither can be read.
std::optional<std::string> readScreenFile(const std::filesystem::path& directory,
                                          std::string_view name);

}  // namespace vantrel
