/*
 * Checks the backward scan of a caller log: which records it keeps, in what order, how many reads
 * it makes and where it stops. Most tests build numbered records with callers, turn them into log
 * bytes with logOf, scan them through a MemoryFile and compare the names that come back. A log
 * holds its oldest record first, so results run from the highest number down. FakeLog stands in
 * where the reported size and the readable bytes must differ or the file would be too large to
 * hold, and CountingResource where the size of the record buffer matters.
 */
#include "callerlog/log_scan.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using test::caller;
using test::logOf;

std::vector<std::string> namesOf(const CallerRecords& records) {
  std::vector<std::string> names;
  for (const CallerRecord& record : records) names.push_back(record.name);
  return names;
}

// The file lives only for this call, while the result's buffer comes from the default resource and
// so outlives it. Both ints are narrowed to 16 bits, so arguments must lie within -32768..32767.
CallerRecords scan(const std::string& log, int count, int nodeFilter = 0) {
  MemoryFile file(log);
  return collectRecentCallers(file, static_cast<std::int16_t>(count),
                              static_cast<std::int16_t>(nodeFilter),
                              std::pmr::get_default_resource());
}

// The index is also the record's age: number 0 is the oldest and n - 1 the newest, which is what
// the expected names rely on.
std::vector<CallerRecord> callers(int n, std::int16_t node = 1) {
  std::vector<CallerRecord> records;
  for (int i = 0; i < n; ++i) records.push_back(caller(i, node));
  return records;
}

TEST(LogScanTest, NewestFirstAndShortLogEndsAtFirstRecord) {
  EXPECT_EQ(namesOf(scan(logOf(callers(3)), 10)),
            (std::vector<std::string>{"Caller 2", "Caller 1", "Caller 0"}));
  EXPECT_EQ(namesOf(scan(logOf(callers(5)), 2)),
            (std::vector<std::string>{"Caller 4", "Caller 3"}));
}

TEST(LogScanTest, SkipsSpeedZeroHiddenUsersAndOtherNodes) {
  std::vector<CallerRecord> records = callers(6);
  records[1].baud = 0;
  // The extra low bit makes sure the hidden-user flag is tested as a mask and not compared with
  // the whole field.
  records[2].flags = kHiddenUserFlag | 0x1;
  records[3].node = 2;
  records[4].flags = 0x400;  // a neighbouring bit hides nothing
  EXPECT_EQ(namesOf(scan(logOf(records), 10)),
            (std::vector<std::string>{"Caller 5", "Caller 4", "Caller 3", "Caller 0"}));
  // Filter 0 accepts every node, as in the scan above; filter 2 leaves just record 3, and filter 3
  // matches none.
  EXPECT_EQ(namesOf(scan(logOf(records), 10, 2)), (std::vector<std::string>{"Caller 3"}));
  EXPECT_TRUE(scan(logOf(records), 10, 3).empty());
}

TEST(LogScanTest, CountOfZeroOrBelowReadsNothing) {
  for (int count : {0, -1, -32768}) {
    MemoryFile file(logOf(callers(4)));
    // The null resource throws on any allocation, so this passes only if such a count returns
    // before the buffer is reserved.
    auto found = collectRecentCallers(file, static_cast<std::int16_t>(count), 0,
                                      std::pmr::null_memory_resource());
    EXPECT_TRUE(found.empty()) << count;
    EXPECT_EQ(file.readCalls(), 0u) << count;
  }
}

TEST(LogScanTest, EveryTruncationOfTheLogKeepsOnlyWholeRecords) {
  const std::string log = logOf(callers(5));
  // Sizes run from 0 to 1050 for five records of 200 bytes: 999 bytes hold four whole records, so
  // the newest is "Caller 3", while 1000 to 1050 hold all five and the stray bytes are ignored.
  for (std::size_t size = 0; size <= log.size() + 50; ++size) {
    std::string cut = log.substr(0, size);
    cut.resize(size, 'x');  // stray bytes past the end
    auto found = scan(cut, 10);
    std::size_t whole = std::min<std::size_t>(size / kCallerRecordSize, 5);
    ASSERT_EQ(found.size(), whole) << size;
    if (whole > 0) {
      EXPECT_EQ(found.front().name, "Caller " + std::to_string(whole - 1)) << size;
    }
  }
}

TEST(LogScanTest, FillsEmptyAliasFromNameCutTo80Bytes) {
  std::vector<CallerRecord> records = callers(2);
  records[0].alias = "";
  records[0].name = std::string(87, 'N');
  auto found = scan(logOf(records), 10);
  EXPECT_EQ(found[0].alias, "Alias 1");
  // The newest comes first, so found[1] is records[0], the one with the 87-byte name.
  EXPECT_EQ(found[1].alias, std::string(80, 'N'));
}

// A log whose reads are counted and whose size may be a lie (the file shrank).
class FakeLog final : public ReadOnlyFile {
 public:
  FakeLog(std::uint64_t size, std::string tail) : size_(size), tail_(std::move(tail)) {}
  std::uint64_t size() const override { return size_; }
  std::size_t readAt(std::uint64_t offset, std::span<std::byte> into) const override {
    ++calls_;
    requests_.push_back(into.size());
    // The tail holds the last bytes of a file of tailEnd_ bytes; below it are idle records.
    std::size_t done = 0;
    for (; done < into.size(); ++done) {
      std::uint64_t at = offset + done;
      // Past the end the read comes back short; the scan notices a shrunken file by comparing this
      // count with the size it asked for.
      if (at >= tailEnd_) break;
      std::uint64_t tailStart = tailEnd_ - tail_.size();
      into[done] = at >= tailStart ? std::byte(tail_[at - tailStart]) : std::byte{0};
    }
    return done;
  }
  std::uint64_t readCalls() const override { return calls_; }

  // Where the readable bytes end, independent of size(). At 0 every read returns nothing;
  // otherwise it must be at least the tail's length, or the subtraction in readAt wraps around.
  std::uint64_t tailEnd_ = 0;
  mutable std::vector<std::size_t> requests_;

 private:
  std::uint64_t size_;
  std::string tail_;
  mutable std::uint64_t calls_ = 0;
};

TEST(LogScanTest, ALogPast4GiBIsScannedFromItsEnd) {
  const std::uint64_t size = (5ull << 30) + 123;  // 5 GiB, not a multiple of 200
  // 5368709243 bytes make 26843546 whole records, so the end is 5368709200 and the last 43 bytes
  // belong to no record. The offsets need more than 32 bits.
  const std::uint64_t end = size / kCallerRecordSize * kCallerRecordSize;
  FakeLog log(size, logOf(callers(3)));
  log.tailEnd_ = end;
  auto found = collectRecentCallers(log, 2, 0, std::pmr::get_default_resource());
  EXPECT_EQ(namesOf(found), (std::vector<std::string>{"Caller 2", "Caller 1"}));
  // One read of 400 bytes: neither the stray bytes nor older records are fetched.
  EXPECT_EQ(log.requests_, (std::vector<std::size_t>{2 * kCallerRecordSize}));
}

TEST(LogScanTest, StopsAtTheFirstRecordThatCannotBeReadWhole) {
  // The size was taken before the file shrank by one and a half records.
  const std::string log = logOf(callers(4));
  // size() still says 800 bytes but only 500 can be read: records 0 and 1 are whole, 2 is cut in
  // half and 3 is gone.
  FakeLog shrunk(log.size(), log.substr(0, log.size() - 300));
  shrunk.tailEnd_ = log.size() - 300;
  // The block read comes back short, so the records are retried from the newest. Record 3 fails at
  // once and ends the scan, which is why the whole records 0 and 1 are not returned.
  EXPECT_TRUE(collectRecentCallers(shrunk, 10, 0, std::pmr::get_default_resource()).empty());
}

TEST(LogScanTest, ReadsInBlocksWhatCountAsks) {
  const std::size_t total = 3000;
  std::vector<CallerRecord> records = callers(static_cast<int>(total), 2);
  records[0].node = 7;  // the only match is the oldest record
  MemoryFile file(logOf(records));
  // Every record matches: one read, sized to the count.
  EXPECT_EQ(collectRecentCallers(file, 250, 0, std::pmr::get_default_resource()).size(), 250u);
  EXPECT_EQ(file.readCalls(), 1u);
  // A full scan: the count, then whole blocks, back to index 0.
  MemoryFile again(logOf(records));
  auto found = collectRecentCallers(again, 20, 7, std::pmr::get_default_resource());
  EXPECT_EQ(namesOf(found), (std::vector<std::string>{"Caller 0"}));
  // The division rounds up: 2980 records remain after the first 20, which takes three blocks, the
  // last of 360 records, so four reads in all.
  EXPECT_EQ(again.readCalls(), 1 + (total - 20 + kScanBlockRecords - 1) / kScanBlockRecords);
}

TEST(LogScanTest, AsksBeforeEachBlockAfterTheFirstAndStopsWhenTheAnswerThrows) {
  struct Asked {};
  std::vector<CallerRecord> records = callers(4000, 2);  // no record of node 7
  MemoryFile log(logOf(records));
  int asked = 0;
  auto goOn = [&] { ++asked; };
  EXPECT_TRUE(collectRecentCallers(log, 10, 7, std::pmr::get_default_resource(), goOn).empty());
  const std::uint64_t reads = log.readCalls();
  // The reads cover 10 records, then three blocks of 1310, then the last 60: five reads and four
  // questions, since the first read is not preceded by one.
  EXPECT_EQ(asked, static_cast<int>(reads) - 1);
  // A small scan is over before it would ask.
  asked = 0;
  EXPECT_EQ(collectRecentCallers(log, 10, 0, std::pmr::get_default_resource(), goOn).size(), 10u);
  EXPECT_EQ(asked, 0);
  // The host ends the run at the second question: no block is read after it.
  MemoryFile again(logOf(records));
  asked = 0;
  EXPECT_THROW(collectRecentCallers(again, 10, 7, std::pmr::get_default_resource(),
                                    [&] {
                                      if (++asked == 2) throw Asked{};
                                    }),
               Asked);
  // The question comes before its read, so the throw at the second one leaves the first read and
  // the single block already approved.
  EXPECT_EQ(again.readCalls(), 2u);
}

TEST(LogScanTest, MatchesAcrossBlockBoundariesInOrder) {
  // Reads cover records 1900..1999, then 590..1899, then 0..589.
  std::vector<CallerRecord> records = callers(2000, 1);
  // Each pair sits on the two sides of a block boundary, where a slip in the index would drop or
  // repeat a record; 0 is the last one examined.
  for (int i : {0, 589, 590, 1899, 1900}) records[static_cast<std::size_t>(i)].node = 5;
  auto found = scan(logOf(records), 100, 5);
  EXPECT_EQ(namesOf(found), (std::vector<std::string>{"Caller 1900", "Caller 1899", "Caller 590",
                                                      "Caller 589", "Caller 0"}));
}

// Counts what the record buffer takes.
class CountingResource final : public std::pmr::memory_resource {
 public:
  std::size_t largest = 0;

 private:
  void* do_allocate(std::size_t bytes, std::size_t align) override {
    // Keeps the largest single request, not the sum, so a buffer that grew beyond its first
    // reservation would show up.
    largest = std::max(largest, bytes);
    return std::pmr::new_delete_resource()->allocate(bytes, align);
  }
  void do_deallocate(void* p, std::size_t bytes, std::size_t align) override {
    std::pmr::new_delete_resource()->deallocate(p, bytes, align);
  }
  bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
};

TEST(LogScanTest, BufferNeverHasMoreSlotsThanTheLogHasRecords) {
  MemoryFile file(logOf(callers(3)));
  CountingResource memory;
  EXPECT_EQ(collectRecentCallers(file, 32767, 0, &memory).size(), 3u);
  // The reservation is the smaller of the count and the log's records, here 3 and not 32767.
  EXPECT_EQ(memory.largest, 3 * sizeof(CallerRecord));
}

TEST(LogScanTest, ABufferThatCannotBeHadThrows) {
  MemoryFile file(logOf(callers(3)));
  EXPECT_THROW(collectRecentCallers(file, 10, 0, std::pmr::null_memory_resource()), std::bad_alloc);
}

}  // namespace
}  // namespace vantrel
