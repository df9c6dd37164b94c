#include "host/program/run_watch.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(RunWatchTest, Utf8IsValidUtf8BeyondAscii) {
  const struct {
    std::string_view text;
    bool utf8;
  } cases[] = {
      {"entertext = Press Enter", false},  // ASCII alone
      {"\xEF\xBB\xBF"
       "bbsname = Board",
       false},  // a byte-order mark alone
      {"entertext = Bitte dr\xC3\xBC"
       "cken",
       true},
      {"entertext = \xE2\x94\x80\xF0\x9F\x98\x80", true},  // three and four bytes
      {"entertext = dr\x81"
       "cken",
       false},                         // code page 437
      {"moretext = -=\xF0=-", false},  // a lead byte without its rest
      {"x = \xC0\xAF", false},         // an overlong form
      {"x = \xED\xA0\x80", false},     // a surrogate
      {"x = \xC3", false},             // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(isUtf8BeyondAscii(c.text), c.utf8) << c.text;
}

}  // namespace
}  // namespace vantrel
