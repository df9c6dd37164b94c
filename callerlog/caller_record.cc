/*
 * Converts one call-log record between its 200 bytes and a CallerRecord. Both directions share the
 * same offsets, so a record comes back unchanged if its texts fit their fields and hold no zero
 * byte. Neither direction checks the numbers: a month of 200 passes through as it is.
 */
#include "callerlog/caller_record.h"

#include <algorithm>
#include <cassert>

namespace vantrel {
namespace {

constexpr std::size_t kNameOffset = 9;
constexpr std::size_t kAliasOffset = 119;
// These tie the text fields to their neighbours: 9 + 88 = 97, where baud starts, and 119 + 81 =
// 200, the end of the record.
static_assert(kNameOffset + kNameFieldSize == kBaudOffset);
static_assert(kAliasOffset + kAliasFieldSize == kCallerRecordSize);

std::uint8_t byteAt(std::span<const std::byte> bytes, std::size_t offset) {
  return std::to_integer<std::uint8_t>(bytes[offset]);
}

// A text field ends at its first zero byte; its last byte always ends it.
std::string textAt(std::span<const std::byte> bytes, std::size_t offset, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i + 1 < width; ++i) {
    char c = static_cast<char>(byteAt(bytes, offset + i));
    if (c == '\0') break;
    text += c;
  }
  return text;
}

// Lowest byte first: 2400, or 0x960, becomes 60 09 00 00.
void putFixed32(RecordBytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = std::byte((value >> (8 * i)) & 0xFF);
}

// Writes no terminator, so the buffer must already be zero; a text of 100 bytes in the 88-byte
// field is cut to 87.
void putText(RecordBytes& bytes, std::size_t offset, std::size_t width, const std::string& text) {
  std::size_t n = std::min(text.size(), width - 1);
  for (std::size_t i = 0; i < n; ++i)
    bytes[offset + i] = std::byte(static_cast<unsigned char>(text[i]));
}

}  // namespace

CallerRecord decodeCallerRecord(std::span<const std::byte> bytes) {
  assert(bytes.size() == kCallerRecordSize);
  CallerRecord record;
  record.loginDay = byteAt(bytes, 0);
  record.loginMonth = byteAt(bytes, 1);
  record.loginHour = byteAt(bytes, 3);
  record.loginMinute = byteAt(bytes, 4);
  record.logoutHour = byteAt(bytes, 6);
  record.logoutMinute = byteAt(bytes, 7);
  record.name = textAt(bytes, kNameOffset, kNameFieldSize);
  // Shares the scan's own decoding, so both read these three fields alike.
  const ShowFields show = decodeShowFields(bytes);
  record.baud = show.baud;
  record.node = show.node;
  record.flags = show.flags;
  record.alias = textAt(bytes, kAliasOffset, kAliasFieldSize);
  return record;
}

RecordBytes encodeCallerRecord(const CallerRecord& record) {
  RecordBytes bytes{};
  bytes[0] = std::byte(record.loginDay);
  bytes[1] = std::byte(record.loginMonth);
  bytes[3] = std::byte(record.loginHour);
  bytes[4] = std::byte(record.loginMinute);
  bytes[6] = std::byte(record.logoutHour);
  bytes[7] = std::byte(record.logoutMinute);
  putText(bytes, kNameOffset, kNameFieldSize, record.name);
  putFixed32(bytes, kBaudOffset, static_cast<std::uint32_t>(record.baud));
  // Made unsigned before it is split, so -2 becomes 0xFFFE and is stored as FE FF.
  auto node = static_cast<std::uint16_t>(record.node);
  bytes[kNodeOffset] = std::byte(node & 0xFF);
  bytes[kNodeOffset + 1] = std::byte(node >> 8);
  putFixed32(bytes, kFlagsOffset, record.flags);
  putText(bytes, kAliasOffset, kAliasFieldSize, record.alias);
  return bytes;
}

}  // namespace vantrel
