/*
 * Chains the steps of a run, each working on what the one before gave: the settings and arguments
 * decide the scan, the scan gives the records, and the records fill the list. The steps share no
 * state but the host.
 */
#include "run/run_plugin.h"

#include "run/activity_file.h"
#include "run/load_config.h"
#include "run/scan_options.h"
#include "run/scan_recent_callers.h"
#include "screens/caller_list.h"
#include "screens/closing_screen.h"

namespace vantrel {

const std::string_view kAnnouncement =
    "\xFA\xFA\xF9\xF9 VANTREL V3.00 shows the last callers \xF9\xF9\xFA\xFA";

namespace {

constexpr int kAnnouncementCode = 47;

}  // namespace

void runPlugin(HostServices& host, std::span<const std::string> arguments,
               std::pmr::memory_resource* memory) {
  writeActivityFile(host.values(), kActivityText, host.values().activityDetail);
  host.notifyHost(kAnnouncementCode, kAnnouncement);
  const ListConfig config = loadConfig(host);
  const ScanOptions options = resolveOptions(config.entries, arguments);
  {
    // systemPath already ends in a backslash, so the name is simply appended.
    const std::string logPath = host.values().systemPath + "BINLOG.PB";
    std::optional<CallerRecords> records =
        scanRecentCallers(host, logPath, options.count, options.nodeFilter, memory);
    // No records object means no list to show, and the run ends without a screen. The call does
    // not return, so *records below has a value.
    if (!records) host.returnToHost();
    showCallerList(host, config, *records, options.useAlias);
  }  // The record buffer is released before the closing screen.
  showClosingScreen(host, config, config.entertext, config.enterx, config.entery);
  host.returnToHost();
}

}  // namespace vantrel
