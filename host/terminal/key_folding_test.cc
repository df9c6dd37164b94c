#include "host/terminal/key_folding.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

std::string folded(const std::vector<std::string_view>& reads) {
  KeyFolding folding;
  std::string keys;
  for (std::string_view read : reads) folding.fold(read, keys);
  return keys;
}

TEST(KeyFoldingTest, EveryFormOfEnterIsOneEnter) {
  using namespace std::string_view_literals;
  const struct {
    std::vector<std::string_view> reads;
    std::string_view keys;
  } cases[] = {
      {{"\r"}, "\r"},
      {{"\r\n"}, "\r"},
      {{"\r\0"sv}, "\r"},
      {{"\n"}, "\r"},
      {{"a\r\nb\r\0c\nd"sv}, "a\rb\rc\rd"},
      {{"\r\r\n\n"}, "\r\r\r"},        // CR, then CR LF, then LF alone
      {{"\r", "\n"}, "\r"},            // split between two reads
      {{"\r", "\0"sv, "\n"}, "\r\r"},  // the NUL ended the CR's Enter
      {{"\0\0x\0"sv}, "x"},            // padding is never a key
      {{"\n\r"}, "\r\r"},              // LF CR is two Enters
      {{"\x1b[A\r\n\x03"}, "\x1b[A\r\x03"},
  };
  for (const auto& c : cases) EXPECT_EQ(folded(c.reads), c.keys) << testing::PrintToString(c.keys);
}

}  // namespace
}  // namespace vantrel
