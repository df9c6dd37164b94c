/*
 * Makes an OsError from errno and joins its parts into one readable line.
 */
#include "host/os/os_error.h"

#include <cerrno>
#include <cstring>

namespace vantrel {

std::string OsError::message() const {
  std::string text = "cannot " + operation;
  if (!path.empty()) text += " '" + path.string() + "'";
  return text + ": " + reason;
}

OsError osError(std::string_view operation, const std::filesystem::path& path) {
  // Copied before anything else, since building the strings and the path may change errno.
  const int code = errno;
  return OsError{std::string(operation), path, code, std::strerror(code)};
}

}  // namespace vantrel
