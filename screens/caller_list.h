// The caller list: the collected callers, newest first, one a row, each shown column at
// the operator's place and colour, over the operator's background screen and under the
// title line. A full page with callers still to come waits at the page prompt, then a fresh
// page starts.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "callerlog/caller_record.h"
#include "config/list_config.h"
#include "host/host_services.h"

namespace vantrel {

// The title line: exactly one 80-column screen row.
extern const std::string_view kTitleLine;

// The name or alias as it is shown: every control byte (0x01..0x1F) and DEL (0x7F) becomes
// "?", so that a caller's name cannot clear, move or recolour anything on the screen.
std::string displayableName(std::string_view name);

// The minutes between login and logout; a call across midnight adds a day.
int minutesOnline(const CallerRecord& record);

// Returns when the last caller has been drawn, the last page still on the screen.
void showCallerList(HostServices& host, const ListConfig& config,
                    std::span<const CallerRecord> records, bool useAlias);

}  // namespace vantrel
