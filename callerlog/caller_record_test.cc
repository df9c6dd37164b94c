/*
 * Checks the record conversion from three sides: hand-placed bytes that fix the layout
 * independently of the encoder, a record with no zero byte in it, and a round trip through both
 * functions. The round trip alone would miss an offset that is wrong in both directions.
 */
#include "callerlog/caller_record.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

RecordBytes filled(unsigned char value) {
  RecordBytes bytes;
  bytes.fill(std::byte(value));
  return bytes;
}

TEST(CallerRecordTest, DecodesEveryFieldLittleEndian) {
  RecordBytes bytes{};
  // The 0xEE bytes sit at offsets 2, 5 and 8, which are not decoded; a field read one byte off
  // would show up as 238 or as its neighbour's value.
  const unsigned char head[] = {7, 200, 0xEE, 23, 50, 0xEE, 0, 10, 0xEE};
  for (std::size_t i = 0; i < sizeof head; ++i) bytes[i] = std::byte(head[i]);
  bytes[9] = std::byte('A');
  bytes[97] = std::byte(0x60);  // 2400 = 0x960
  bytes[98] = std::byte(0x09);
  bytes[101] = std::byte(0xFF);  // node -1
  bytes[102] = std::byte(0xFF);
  bytes[116] = std::byte(0x08);  // flags 0x800
  bytes[119] = std::byte('B');
  CallerRecord r = decodeCallerRecord(bytes);
  EXPECT_EQ(r.loginDay, 7);
  EXPECT_EQ(r.loginMonth, 200);  // unsigned, not -56
  EXPECT_EQ(r.loginHour, 23);
  EXPECT_EQ(r.loginMinute, 50);
  EXPECT_EQ(r.logoutHour, 0);
  EXPECT_EQ(r.logoutMinute, 10);
  EXPECT_EQ(r.name, "A");
  EXPECT_EQ(r.baud, 2400);
  EXPECT_EQ(r.node, -1);
  EXPECT_EQ(r.flags, 0x800u);
  EXPECT_EQ(r.alias, "B");
}

TEST(CallerRecordTest, TextsWithoutTerminatorEndAtTheFieldsLastByte) {
  // With no zero byte anywhere, only the field widths can stop the texts, one byte short of 88 and
  // 81.
  CallerRecord r = decodeCallerRecord(filled(0xFF));
  EXPECT_EQ(r.name, std::string(87, '\xFF'));
  EXPECT_EQ(r.alias, std::string(80, '\xFF'));
  EXPECT_EQ(r.baud, -1);
  EXPECT_EQ(r.node, -1);
  EXPECT_EQ(r.loginMonth, 255);
}

TEST(CallerRecordTest, EncodeRoundTripsAndCutsTexts) {
  CallerRecord r;
  r.loginDay = 31;
  r.loginMonth = 12;
  // Longer than its field, so the cut is tested along with the round trip.
  r.name = std::string(100, 'n');
  r.alias = "Wolf";
  r.baud = -300;
  r.node = -2;
  r.flags = 0xDEADBEEF;
  CallerRecord back = decodeCallerRecord(encodeCallerRecord(r));
  EXPECT_EQ(back.name, std::string(87, 'n'));
  EXPECT_EQ(back.alias, "Wolf");
  EXPECT_EQ(back.baud, -300);
  EXPECT_EQ(back.node, -2);
  EXPECT_EQ(back.flags, 0xDEADBEEFu);
  EXPECT_EQ(back.loginDay, 31);
}

}  // namespace
}  // namespace vantrel
