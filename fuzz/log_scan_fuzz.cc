// The backward scan of the call log over arbitrary bytes, any count and any node filter,
// checked against the plainest possible scan: one record at a time, newest first.
//
// Input: count (2 bytes), node filter (2 bytes), a mode byte, a repeat count (2 bytes), a
// fault offset (4 bytes), then the log's bytes. With bit 7 of the mode set, the repeat count
// lays the bytes end to end, so that a small input makes a log of many blocks. The mode's
// low two bits pick the file's fault:
//   0  none
//   1  the file shrank after its length was taken: it reports more bytes than it has
//   2  the byte at the fault offset cannot be read (a read stops just before it)
//   3  none, and no memory for the record buffer
#include <algorithm>
#include <cstring>
#include <memory_resource>
#include <new>
#include <optional>
#include <vector>

#include "callerlog/caller_record.h"
#include "callerlog/log_scan.h"
#include "fuzz/fuzz_support.h"
#include "host/plugin_files.h"

namespace {

using namespace vantrel;

// A little more than one block of the scan, so that some logs take two reads and more.
constexpr std::size_t kMaxLogBytes = 320 * 1024;

class FaultyFile final : public ReadOnlyFile {
 public:
  FaultyFile(std::string bytes, std::uint64_t reportedSize, std::optional<std::uint64_t> bad)
      : bytes_(std::move(bytes)), reportedSize_(reportedSize), bad_(bad) {}

  std::uint64_t size() const override { return reportedSize_; }
  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override {
    ++readCalls_;
    if (offset >= bytes_.size()) return 0;
    std::uint64_t n = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    if (bad_ && *bad_ >= offset && *bad_ < offset + n) n = *bad_ - offset;
    std::memcpy(into.data(), bytes_.data() + offset, n);
    return n;
  }
  std::uint64_t readCalls() const override { return readCalls_; }

  // Whether record `index` can be read whole.
  bool wholeRecord(std::uint64_t index) const {
    const std::uint64_t start = index * kCallerRecordSize;
    const std::uint64_t end = start + kCallerRecordSize;
    return end <= bytes_.size() && !(bad_ && *bad_ >= start && *bad_ < end);
  }
  std::span<const std::byte> record(std::uint64_t index) const {
    return std::as_bytes(
        std::span<const char>(bytes_).subspan(index * kCallerRecordSize, kCallerRecordSize));
  }

 private:
  std::string bytes_;
  std::uint64_t reportedSize_;
  std::optional<std::uint64_t> bad_;
  mutable std::uint64_t readCalls_ = 0;
};

// One record at a time from the newest, stopping at `count` shown records, after record 0,
// or at the first record that cannot be read whole.
std::vector<CallerRecord> referenceScan(const FaultyFile& log, std::int16_t count,
                                        std::int16_t nodeFilter) {
  std::vector<CallerRecord> found;
  if (count <= 0) return found;
  for (std::uint64_t index = log.size() / kCallerRecordSize;
       index-- > 0 && found.size() < static_cast<std::size_t>(count);) {
    if (!log.wholeRecord(index)) break;
    CallerRecord record = decodeCallerRecord(log.record(index));
    if (record.baud == 0 || (record.flags & kHiddenUserFlag) != 0) continue;
    if (nodeFilter != 0 && record.node != nodeFilter) continue;
    if (record.alias.empty()) record.alias = record.name.substr(0, kAliasFieldSize - 1);
    found.push_back(std::move(record));
  }
  return found;
}

bool sameRecord(const CallerRecord& a, const CallerRecord& b) {
  return a.loginDay == b.loginDay && a.loginMonth == b.loginMonth && a.loginHour == b.loginHour &&
         a.loginMinute == b.loginMinute && a.logoutHour == b.logoutHour &&
         a.logoutMinute == b.logoutMinute && a.name == b.name && a.baud == b.baud &&
         a.node == b.node && a.flags == b.flags && a.alias == b.alias;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in(data, size);
  const std::int16_t count = in.i16();
  const std::int16_t nodeFilter = in.i16();
  const std::uint8_t modeByte = in.byte();
  const std::uint8_t mode = modeByte & 3;
  const std::uint16_t repeatField = in.u16();
  const std::size_t repeat = modeByte & 0x80 ? 1 + repeatField % 2048 : 1;
  const std::uint32_t faultOffset = in.u32();
  const std::string_view body = in.rest();

  std::string bytes;
  for (std::size_t i = 0; i < repeat && bytes.size() + body.size() <= kMaxLogBytes; ++i) {
    bytes += body;
  }
  std::uint64_t reportedSize = bytes.size();
  std::optional<std::uint64_t> bad;
  if (mode == 1) reportedSize += 1 + faultOffset % (4 * kCallerRecordSize);
  if (mode == 2 && !bytes.empty()) bad = faultOffset % bytes.size();
  const FaultyFile log(std::move(bytes), reportedSize, bad);
  const std::uint64_t total = log.size() / kCallerRecordSize;

  if (mode == 3) {
    bool failed = false;
    try {
      collectRecentCallers(log, count, nodeFilter, std::pmr::null_memory_resource());
    } catch (const std::bad_alloc&) {
      failed = true;
    }
    // A buffer is only asked for when there is something to put in it.
    FUZZ_CHECK(failed == (count > 0 && total > 0));
    return 0;
  }

  const CallerRecords found =
      collectRecentCallers(log, count, nodeFilter, std::pmr::new_delete_resource());
  const std::vector<CallerRecord> expected = referenceScan(log, count, nodeFilter);
  FUZZ_CHECK(found.size() == expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) FUZZ_CHECK(sameRecord(found[i], expected[i]));
  // The buffer never has more slots than the log has records, nor than were asked for.
  FUZZ_CHECK(found.capacity() <= std::min<std::uint64_t>(total, std::max<int>(count, 0)));
  return 0;
}
