#include "run/scan_recent_callers.h"

#include <memory>
#include <new>

#include "host/plugin_files.h"
#include "run/error_screen.h"

namespace vantrel {

std::optional<CallerRecords> scanRecentCallers(HostServices& host, std::string_view logPath,
                                               std::int16_t count, std::int16_t nodeFilter,
                                               std::pmr::memory_resource* memory) {
  std::optional<CallerRecords> records;
  {
    std::unique_ptr<ReadOnlyFile> log = openForReading(logPath);
    if (!log) return std::nullopt;
    try {
      // A log of gigabytes takes seconds to scan: a caller who hangs up meanwhile ends the
      // run within moments, not at the first wait after it.
      records = collectRecentCallers(*log, count, nodeFilter, memory, [&] { host.checkCaller(); });
    } catch (const std::bad_alloc&) {
      // The log is closed before the screen is shown.
    }
  }
  if (!records) showNoMemoryScreen(host);
  return records;
}

}  // namespace vantrel
