// The new file that a whole-file replace writes beside the file it replaces, and the sweep of
// those that writers killed half way left behind.
//
// The new file is ".NAME.new-PID-N" beside NAME, and its writer holds an exclusive lock
// (flock) on it from the moment it is made until it is renamed over NAME or removed. A
// process that dies (kill -9 included) drops its locks, so a new file that nobody holds
// locked is a leftover: its writer is gone. The lock tells this where the name cannot: a PID
// may have been taken again by another process since, and a writer on another machine that
// shares the directory (over NFS, which carries the lock to the server) has a PID that means
// nothing here. A file whose lock cannot be tried stays.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "host/os/file_descriptor.h"
#include "host/os/os_error.h"

namespace vantrel {

// Makes a new file beside `path` that no one else has open (0666 less the umask), held under
// its writer's lock while the descriptor returned is open; its name goes to `created`.
OsResult<FileDescriptor> createBeside(const std::filesystem::path& path,
                                      std::filesystem::path& created);

// Removes the new files beside `path` ("." + its name + ".new-PID-N", regular files only)
// that no one holds locked. Returns how many went. Nothing else in the directory is touched;
// a file that cannot be opened, locked or removed stays.
std::size_t removeLeftoversBeside(const std::filesystem::path& path);

// Whether `name` is that of a new file beside a file named `target`.
bool isNewFileBeside(std::string_view name, std::string_view target);

}  // namespace vantrel
