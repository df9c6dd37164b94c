/*
 * Compares what shownText returns with results written out in full. The table shows which bytes
 * pass and which become escapes, under the default limit; the second test is about the limit
 * itself.
 */
#include "host/os/message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(ShownTextTest, ShowsPrintableTextAndEscapesEverythingElse) {
  struct Case {
    const char* what;
    std::string text;
    std::string shown;
  };
  // A hex escape in a C++ literal runs on through every hex digit after it, so some literals are
  // split: unsplit, the digits of "31my" would join the 9B before them. The control row holds a
  // NUL and so gives its length, 11, or the string would end there.
  const std::vector<Case> cases = {
      {"plain", "cannot read 'C:\\BBS\\DOOR32.SYS'", "cannot read 'C:\\BBS\\DOOR32.SYS'"},
      {"ESC, BEL, CR, LF, NUL, DEL", std::string("a\x1b[2Jb\a\r\n\0\x7f", 11),
       "a\\x1B[2Jb\\x07\\x0D\\x0A\\x00\\x7F"},
      {"UTF-8 letters",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"a lone 0x9B, an 8-bit CSI",
       "x\x9B"
       "31my",
       "x\\x9B31my"},
      {"a C1 control written in UTF-8",
       "x\xC2\x9B"
       "2J",
       "x\\xC2\\x9B2J"},
      {"code page 437 bytes", "\xFA\xF9 \xDB", "\\xFA\\xF9 \\xDB"},
      {"an overlong ESC", "\xC0\x9B", "\\xC0\\x9B"},
      {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
      {"a sequence cut short", "\xE2\x82", "\\xE2\\x82"},
      {"a right-to-left override",
       "abc\xE2\x80\xAE"
       "def",
       "abc\\xE2\\x80\\xAEdef"},
      {"a byte-order mark", "\xEF\xBB\xBFname", "\\xEF\\xBB\\xBFname"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownText(c.text), c.shown) << c.what;
  }
}

TEST(ShownTextTest, LongTextIsCutAtACharacter) {
  EXPECT_EQ(shownText(std::string(10'000'000, 'a')), std::string(kMessageLimit, 'a') + "...");
  // A text exactly as long as the limit is whole and gets no dots.
  EXPECT_EQ(shownText("abc", 3), "abc");
  // Neither an escape nor a UTF-8 sequence is cut in two.
  EXPECT_EQ(shownText("ab\x1b", 4), "ab...");
  // The letter's two bytes go out as they are: 2 + 2 is over 3, so it is dropped whole, but it
  // just fits in 4.
  EXPECT_EQ(shownText("ab\xC3\xBC", 3), "ab...");
  EXPECT_EQ(shownText("ab\xC3\xBC", 4), "ab\xC3\xBC");
}

}  // namespace
}  // namespace vantrel
