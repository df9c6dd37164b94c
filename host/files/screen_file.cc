#include "host/files/screen_file.h"

#include <fstream>
#include <iterator>

#include "host/dos_path.h"

namespace vantrel {
namespace {

std::optional<std::string> readRegularFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

std::optional<std::string> readScreenFile(const std::filesystem::path& directory,
                                          std::string_view name) {
  for (const char* extension : {".ANS", ".ASC"}) {
    auto found = findEntryIgnoringCase(directory, std::string(name) + extension);
    if (!found) continue;
    std::optional<std::string> bytes = readRegularFile(*found);
    if (!bytes) continue;
    bytes->resize(std::min(bytes->find('\x1a'), bytes->size()));
    return bytes;
  }
  return std::nullopt;
}

}  // namespace vantrel
