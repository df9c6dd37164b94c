/*
 * Turns backslash paths into file system paths, then corrects the case of the last component by
 * looking it up in its directory. Only that component is looked up; the directories before it must
 * already be spelled as they are on disk. The lookup tries the exact name first and scans the
 * directory only when that fails.
 */
#include "host/dos_path.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

namespace vantrel {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::optional<std::filesystem::path> findEntryIgnoringCase(const std::filesystem::path& directory,
                                                           std::string_view name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::error_code error;
  std::filesystem::path exact = directory / std::string(name);
  // The link itself is tested, not its target, so a dangling link counts as existing.
  if (std::filesystem::symlink_status(exact, error).type() !=
          std::filesystem::file_type::not_found &&
      !error) {
    return exact;
  }
  // A bare file name has an empty parent path, which cannot be opened as a directory. The entry is
  // still joined to `directory`, so a bare name stays bare.
  const std::filesystem::path where = directory.empty() ? "." : directory;
  for (std::filesystem::directory_iterator it(where, error), end; !error && it != end;
       it.increment(error)) {
    std::string entry = it->path().filename().string();
    if (equalIgnoringCase(entry, name)) return directory / entry;
  }
  return std::nullopt;
}

std::filesystem::path mapDosPath(std::string_view dosPath) {
  std::string mapped;
  mapped.reserve(dosPath.size());
  for (std::size_t i = 0; i < dosPath.size(); ++i) {
    if (dosPath[i] != '\\') {
      mapped += dosPath[i];
    } else if (i == 0 || dosPath[i - 1] != '\\') {
      mapped += '/';
    }
  }
  std::filesystem::path path(mapped);
  if (!path.has_filename()) return path;
  if (auto found = findEntryIgnoringCase(path.parent_path(), path.filename().string())) {
    return *found;
  }
  return path;
}

}  // namespace vantrel
