// The terminal host's log of the plug-in's announcements (notifyHost), for the operator: one
// line each, appended, as
//
//   2024-12-03 14:05:09 node 2 [47] ··∙∙ VANTREL V3.00 shows the last callers ∙∙··
//
// with the local date and time, the node, the code and the text in UTF-8 (control bytes as
// their pictures, so one announcement is always one line). Each line is appended with one
// write, so the nodes of a board can share one file.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/os/os_error.h"

namespace vantrel {

// The line for one announcement at `when`, line end included.
std::string hostLogLine(std::time_t when, std::int16_t node, int code, std::string_view text);

// Appends `line` to the file at `path`, creating it when missing.
OsStatus appendToHostLog(const std::filesystem::path& path, std::string_view line);

}  // namespace vantrel
