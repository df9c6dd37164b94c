/*
 * Runs leadingNumber over a table of texts: blanks, signs, trailing junk, no digits at all, and
 * both sides of each 16-bit limit, where 32768 must give 32767 and -32769 must give -32768.
 */
#include "config/leading_number.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(LeadingNumberTest, ReadsLikeAtoiAndSaturatesTo16Bits) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"12", 12},
      {"  42abc", 42},
      {"\t-7", -7},
      {"+5", 5},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"- 5", 0},
      {"32767", 32767},
      {"32768", 32767},
      {"70000", 32767},
      {"99999999999999", 32767},
      {"-32768", -32768},
      {"-32769", -32768},
      {"-99999999999", -32768},
      {"0x10", 0},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(leadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace vantrel
