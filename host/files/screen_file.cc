/*
 * Tries the .ANS file, then the .ASC one, moving on when a file is absent or cannot be read.
 */
#include "host/files/screen_file.h"

#include <algorithm>

#include "host/dos_path.h"
#include "host/os/file_io.h"

namespace vantrel {

std::optional<std::string> readScreenFile(const std::filesystem::path& directory,
                                          std::string_view name) {
  for (const char* extension : {".ANS", ".ASC"}) {
    auto found = findEntryIgnoringCase(directory, std::string(name) + extension);
    if (!found) continue;
    OsResult<std::string> bytes = readWholeFile(*found, kScreenFileLimit);
    if (!bytes) continue;
    // Without a mark find gives npos, and the smaller value is then the full size.
    bytes->resize(std::min(bytes->find('\x1a'), bytes->size()));
    return std::move(*bytes);
  }
  return std::nullopt;
}

}  // namespace vantrel
