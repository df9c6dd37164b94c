// BINLOG.PB, the host's call log: one 200-byte record per call, the newest last, no header.
// Record k starts at byte k * 200. All numbers are little-endian; the one-byte fields are
// unsigned. The plug-in reads only these fields:
//
//   offset width field
//        0     1 loginDay
//        1     1 loginMonth (1..12; anything else shows as "???")
//        3     1 loginHour
//        4     1 loginMinute
//        6     1 logoutHour
//        7     1 logoutMinute
//        9    88 name, text
//       97     4 baud, signed; 0 marks a record that is never shown
//      101     2 node, signed
//      115     4 flags; bit 11 (0x800) marks a record that is never shown (a hidden user)
//      119    81 alias, text
//
// A text field ends at its first zero byte, or at the field's last byte when it holds none,
// so a name has at most 87 bytes and an alias at most 80. Bytes 2, 5, 8 and 103..114 belong
// to the host and are not read. The log only grows at its end, written by every node at
// once, so its last record may be half written while we read: a trailing partial record is
// never a record.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vantrel {

inline constexpr std::size_t kCallerRecordSize = 200;
inline constexpr std::size_t kNameFieldSize = 88;
inline constexpr std::size_t kAliasFieldSize = 81;
inline constexpr std::uint32_t kHiddenUserFlag = 0x800;
inline constexpr std::size_t kBaudOffset = 97;
inline constexpr std::size_t kNodeOffset = 101;
inline constexpr std::size_t kFlagsOffset = 115;

struct CallerRecord {
  std::uint8_t loginDay = 0;
  std::uint8_t loginMonth = 0;
  std::uint8_t loginHour = 0;
  std::uint8_t loginMinute = 0;
  std::uint8_t logoutHour = 0;
  std::uint8_t logoutMinute = 0;
  std::string name;  // at most 87 bytes, no zero byte
  std::int32_t baud = 0;
  std::int16_t node = 0;
  std::uint32_t flags = 0;
  std::string alias;  // at most 80 bytes, no zero byte
};

using RecordBytes = std::array<std::byte, kCallerRecordSize>;

// REQUIRES: bytes.size() == kCallerRecordSize.
CallerRecord decodeCallerRecord(std::span<const std::byte> bytes);

// The fields that decide whether a record is shown, read without decoding the texts.
struct ShowFields {
  std::int32_t baud;
  std::int16_t node;
  std::uint32_t flags;
};
// REQUIRES: bytes.size() == kCallerRecordSize. Inline: a scan of the whole log calls it for
// every record, and a call per record costs as much as reading the record.
inline ShowFields decodeShowFields(std::span<const std::byte> bytes) {
  assert(bytes.size() == kCallerRecordSize);
  auto at = [bytes](std::size_t offset) { return std::to_integer<std::uint32_t>(bytes[offset]); };
  auto fixed32 = [at](std::size_t offset) {
    return at(offset) | at(offset + 1) << 8 | at(offset + 2) << 16 | at(offset + 3) << 24;
  };
  return {static_cast<std::int32_t>(fixed32(kBaudOffset)),
          static_cast<std::int16_t>(at(kNodeOffset) | at(kNodeOffset + 1) << 8),
          fixed32(kFlagsOffset)};
}

// The record as the host writes it: texts cut to their fields and zero-terminated, the bytes
// the plug-in does not read left zero. Used by the log tool and the tests.
RecordBytes encodeCallerRecord(const CallerRecord& record);

}  // namespace vantrel
