// What the host looks at before a run, so that nothing that keeps a board from working
// fails without a word: each finding is one message for the operator (without the
// program's name), and the run goes on as it would without them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/program/command_line.h"

namespace vantrel {

// `sample` is the bundled sample when the run shows it because --system-dir was not given.
//  - the sample in use, and where its activity file goes (the system directory then);
//  - a system directory that does not exist or cannot be read;
//  - no calls recorded yet: no BINLOG.PB in it (in any case), or an empty one;
//  - words after the plug-in's first argument that name host options (`vantrel 15
//    --system-dir X` passes both words to the plug-in), unless "--" marked the arguments.
std::vector<std::string> startFindings(const HostOptions& options,
                                       const std::optional<std::filesystem::path>& sample);

}  // namespace vantrel
