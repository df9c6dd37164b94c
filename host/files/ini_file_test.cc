/*
 * Checks the line syntax on text in memory, then the cut to the room and the path lookup on a real
 * file in a temporary directory.
 */
#include "host/files/ini_file.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

TEST(IniFileTest, Syntax) {
  // The literal with the byte-order mark is split because the b of bbsname would otherwise be read
  // as another hex digit of \xBF. An empty value and a missing key are distinct results.
  const struct {
    const char* text;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"delay = 50\n", "delay", "50"},
      {"  DeLaY\t=\t 50  \n", "delay", "50"},
      {"name = \"  two words  \"\n", "name", "  two words  "},
      {"name = \"a\" trailing\n", "name", "a"},
      {"name = \"unbalanced\n", "name", "\"unbalanced"},
      {"name = plain \"quoted\" \n", "name", "plain \"quoted\""},
      {"; delay = 1\n# delay = 2\n[delay]\n\ndelay = 3\n", "delay", "3"},
      {"delay = 1\ndelay = 2\n", "delay", "1"},
      {"delay = 1\r\nfarbe1 = 2\r\n", "farbe1", "2"},
      {"delay = 7", "delay", "7"},
      {"\xEF\xBB\xBF"
       "bbsname = x\n",
       "bbsname", "x"},
      {"show[-] = 0\n", "show[-]", "0"},
      {"key =\n", "key", ""},
      {"delay 50\n", "delay", std::nullopt},
      {"delayx = 1\n", "delay", std::nullopt},
      {"", "delay", std::nullopt},
      {"moretext = \xF0 more \xF0\n", "moretext", "\xF0 more \xF0"},
  };
  for (const auto& c : cases) EXPECT_EQ(findIniValue(c.text, c.key), c.value) << c.text;
}

TEST(IniFileTest, AZeroByteEndsAValue) {
  // The length is given because construction from a plain literal would stop at the zero byte. All
  // 29 bytes are needed for the second line to be there.
  std::string text("ansiname = BA\0CK\nentries = 5\n", 29);
  EXPECT_EQ(findIniValue(text, "ansiname"), "BA");
  // The zero byte ends only its own value; the lines after it are still searched.
  EXPECT_EQ(findIniValue(text, "entries"), "5");
}

TEST(IniFileTest, FileValuesAreCutToTheRoomAndMatchedWithoutCase) {
  test::TempDir dir;
  // The name is lower case while the lookup asks for VANTREL, so the mapping of the path has to
  // ignore case.
  test::writeFile(dir.path() / "vantrel.ini", "bbsname = 1234567890\n");
  std::string path = dir.path().string() + "\\VANTREL";
  EXPECT_EQ(readIniFileValue(path, "bbsname", 5), "1234");
  EXPECT_EQ(readIniFileValue(path, "bbsname", 100), "1234567890");
  EXPECT_EQ(readIniFileValue(path, "entries", 5), std::nullopt);
  EXPECT_EQ(readIniFileValue(dir.path().string() + "\\MISSING", "bbsname", 5), std::nullopt);
}

}  // namespace
}  // namespace vantrel
