// The run's scan of the call log: the recent callers, or the end of the run.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <string_view>

#include "callerlog/log_scan.h"
#include "host/host_services.h"

namespace vantrel {

// collectRecentCallers (callerlog/log_scan.h) on the log at `logPath`. Returns nothing when
// the log cannot be opened. When the buffer cannot be had the run ends on error screen 002.
std::optional<CallerRecords> scanRecentCallers(HostServices& host, std::string_view logPath,
                                               std::int16_t count, std::int16_t nodeFilter,
                                               std::pmr::memory_resource* memory);

}  // namespace vantrel
