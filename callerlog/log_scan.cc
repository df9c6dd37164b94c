#include "callerlog/log_scan.h"

#include <algorithm>
#include <new>
#include <span>

namespace vantrel {
namespace {

// How far below the current block the kernel is asked to read ahead. Reading backwards
// defeats its own read-ahead, which only looks forwards.
constexpr std::uint64_t kPrefetchBytes = 4u << 20;

bool isShown(const ShowFields& record, std::int16_t nodeFilter) {
  return record.baud != 0 && (record.flags & kHiddenUserFlag) == 0 &&
         (nodeFilter == 0 || nodeFilter == record.node);
}

void fillEmptyAliases(CallerRecords& records) {
  for (CallerRecord& record : records) {
    if (record.alias.empty()) record.alias = record.name.substr(0, kAliasFieldSize - 1);
  }
}

// Asks for the bytes below `offset` ahead of time, a window at a time.
class Prefetcher {
 public:
  explicit Prefetcher(const ReadOnlyFile& log, std::uint64_t end) : log_(log), advisedFrom_(end) {}
  void before(std::uint64_t offset) {
    if (advisedFrom_ == 0 || offset > advisedFrom_ + kPrefetchBytes / 2) return;
    std::uint64_t from = advisedFrom_ > kPrefetchBytes ? advisedFrom_ - kPrefetchBytes : 0;
    log_.willNeed(from, advisedFrom_ - from);
    advisedFrom_ = from;
  }

 private:
  const ReadOnlyFile& log_;
  std::uint64_t advisedFrom_;
};

// Reads records [first, first + records) into `block` and returns the first of the records
// at the block's end that were read whole: `first` when the whole block was read. When part
// of the block cannot be read (the file shrank, a spot that fails), its records are read
// again one at a time, newest first, down to the first that cannot be read whole, so the
// scan stops exactly there and not at the start of the block.
std::uint64_t readBlock(const ReadOnlyFile& log, std::uint64_t first, std::uint64_t records,
                        std::span<std::byte> block) {
  if (log.readAt(first * kCallerRecordSize, block) == block.size()) return first;
  for (std::uint64_t i = records; i-- > 0;) {
    std::span<std::byte> slot = block.subspan(i * kCallerRecordSize, kCallerRecordSize);
    if (log.readAt((first + i) * kCallerRecordSize, slot) != slot.size()) return first + i + 1;
  }
  return first;
}

}  // namespace

CallerRecords collectRecentCallers(const ReadOnlyFile& log, std::int16_t count,
                                   std::int16_t nodeFilter, std::pmr::memory_resource* memory,
                                   const std::function<void()>& beforeNextBlock) {
  CallerRecords found(memory);
  if (count <= 0) return found;
  const std::uint64_t total = log.size() / kCallerRecordSize;
  const auto wanted = static_cast<std::size_t>(count);
  found.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, total)));

  std::vector<std::byte> block;
  std::uint64_t next = total;  // records [0, next) are still to be examined
  std::size_t batch = std::min<std::size_t>(wanted, kScanBlockRecords);
  Prefetcher prefetcher(log, total * kCallerRecordSize);
  while (found.size() < wanted && next > 0) {
    const std::uint64_t records = std::min<std::uint64_t>(batch, next);
    const std::uint64_t first = next - records;
    block.resize(records * kCallerRecordSize);
    if (next != total) beforeNextBlock();
    if (first != 0 && batch == kScanBlockRecords) prefetcher.before(first * kCallerRecordSize);
    const std::uint64_t whole = readBlock(log, first, records, block);
    for (std::uint64_t i = records; i-- > whole - first;) {
      auto bytes =
          std::span<const std::byte>(block).subspan(i * kCallerRecordSize, kCallerRecordSize);
      if (!isShown(decodeShowFields(bytes), nodeFilter)) continue;
      found.push_back(decodeCallerRecord(bytes));
      if (found.size() == wanted) break;
    }
    if (whole != first) break;  // the record below the whole ones cannot be read
    next = first;
    batch = kScanBlockRecords;
  }
  fillEmptyAliases(found);
  return found;
}

}  // namespace vantrel
