// The plug-in builds its paths the DOS way, with backslashes, some of them doubled
// ("C:\BBS\\USERDOES.3"). This maps such a path onto this file system.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vantrel {

// Whether `a` and `b` are the same bytes but for the case of ASCII letters: how DOS names
// (and the keys of INI files) are compared.
bool equalIgnoringCase(std::string_view a, std::string_view b);

// Every run of backslashes becomes one directory separator. When the last component has no
// exact match on disk, a directory entry that matches it without regard to case is taken
// instead (BINLOG.PB finds binlog.pb). With no match at all the path is returned as mapped,
// so a file can be created under the name the plug-in gave.
std::filesystem::path mapDosPath(std::string_view dosPath);

// The entry of `directory` called `name`: the exact one when it exists, else one that
// matches without regard to case (the first in directory order), else nothing.
std::optional<std::filesystem::path> findEntryIgnoringCase(const std::filesystem::path& directory,
                                                           std::string_view name);

}  // namespace vantrel
