// Collecting the recent callers: the log is read backwards from its last whole record,
// newest first, keeping the records that are shown (a speed other than 0, the hidden-user
// flag clear, the node that is asked for) until `count` of them are found or the log's first
// record has been examined.
//
// The log may be large and is read in whole records, many at a time: the first read is
// sized to the records wanted, later ones are blocks of about 256 KiB, so a scan costs what
// `count` asks for and not what the log weighs. The record count is taken once, before the
// first read: records other nodes append meanwhile are not seen, and a scan stops at the
// first record (newest first) that cannot be read whole, as when the file shrank.
#pragma once

#include <cstdint>
#include <functional>
#include <memory_resource>
#include <vector>

#include "callerlog/caller_record.h"
#include "host/plugin_files.h"

namespace vantrel {

using CallerRecords = std::pmr::vector<CallerRecord>;

// Records of about 256 KiB: the size of every read after the first.
inline constexpr std::size_t kScanBlockRecords = 1310;

// The newest records of `log` that are shown, at most `count` of them (none when `count`
// is 0 or less), newest first, each empty alias filled from the name. The buffer comes
// from `memory` and never has more slots than the log has records; throws std::bad_alloc
// when it cannot be had. `beforeNextBlock` is called before each read after the first, a few
// thousand times a second at most: the run asks its host there whether the caller is still
// there, and whatever it throws ends the scan.
CallerRecords collectRecentCallers(
    const ReadOnlyFile& log, std::int16_t count, std::int16_t nodeFilter,
    std::pmr::memory_resource* memory, const std::function<void()>& beforeNextBlock = [] {});

}  // namespace vantrel
