#include "host/program/charset_choice.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(CharsetChoiceTest, ADoorGetsCp437AConsoleWhatItsLocaleReads) {
  const struct {
    std::optional<Charset> given;
    bool door;
    std::string_view codeset;
    Charset chosen;
  } cases[] = {
      {std::nullopt, true, "UTF-8", Charset::cp437},
      {std::nullopt, false, "UTF-8", Charset::utf8},
      {std::nullopt, false, "ANSI_X3.4-1968", Charset::cp437},  // the C locale
      {std::nullopt, false, "ISO-8859-1", Charset::cp437},
      {std::nullopt, false, "", Charset::cp437},
      {Charset::utf8, true, "", Charset::utf8},  // given, it wins
      {Charset::cp437, false, "UTF-8", Charset::cp437},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseCharset(c.given, c.door, c.codeset), c.chosen) << c.door << " " << c.codeset;
  }
}

}  // namespace
}  // namespace vantrel
