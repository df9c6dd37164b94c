#include "host/program/charset_choice.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(CharsetChoiceTest, ADoorGetsCp437AConsoleWhatItsLocaleReads) {
  const struct {
    std::optional<Charset> given;
    bool door;
    ConsoleLocale locale;
    Charset chosen;
  } cases[] = {
      {std::nullopt, true, {"en_US.UTF-8", "UTF-8"}, Charset::cp437},
      {std::nullopt, true, {"", "ANSI_X3.4-1968"}, Charset::cp437},  // a door, no locale
      {std::nullopt, false, {"en_US.UTF-8", "UTF-8"}, Charset::utf8},
      {std::nullopt, false, {"C.UTF-8", "UTF-8"}, Charset::utf8},
      // No locale set (a container, cron, env -i): what nearly every terminal reads.
      {std::nullopt, false, {"", "ANSI_X3.4-1968"}, Charset::utf8},
      {std::nullopt, false, {"C", "ANSI_X3.4-1968"}, Charset::utf8},
      {std::nullopt, false, {"POSIX", "ANSI_X3.4-1968"}, Charset::utf8},
      // A locale that names another character set keeps code page 437.
      {std::nullopt, false, {"de_DE.ISO-8859-1", "ISO-8859-1"}, Charset::cp437},
      {std::nullopt, false, {"de_DE", "ISO-8859-1"}, Charset::cp437},
      // One not installed: its name tells.
      {std::nullopt, false, {"xx_YY.utf8@euro", ""}, Charset::utf8},
      {std::nullopt, false, {"xx_YY.KOI8-R", ""}, Charset::cp437},
      {Charset::utf8, true, {"", ""}, Charset::utf8},  // given, it wins
      {Charset::cp437, false, {"", "ANSI_X3.4-1968"}, Charset::cp437},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(chooseCharset(c.given, c.door, c.locale), c.chosen)
        << c.door << " " << c.locale.name << " " << c.locale.codeset;
  }
}

}  // namespace
}  // namespace vantrel
