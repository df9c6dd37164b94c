/*
 * Checks how INI text becomes a ListConfig: the order and room of the lookups, the conversion of
 * values, the defaults, and which missing key is reported. IniHost serves lookups from a text in
 * memory and logs each one. Most tests start from completeIni(), change single keys with withKey,
 * and compare the whole result with completeConfig() adjusted in the same places, so a change to
 * any other field fails too. completeConfig() must therefore stay in step with completeIni().
 */
#include "config/list_config.h"

#include <gtest/gtest.h>

#include "host/files/ini_file.h"
#include "tests/loud_test_host.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

using test::completeIni;
using test::withKey;

// Answers INI lookups from one text, as the hosts do, and keeps the keys asked with their
// room. Anything else the reader did would fail the test.
class IniHost final : public test::LoudTestHost {
 public:
  explicit IniHost(std::string ini)
      : LoudTestHost(HostValues{"C:\\BBS\\", 1, "C:\\BBS\\CFG", ""}), ini_(std::move(ini)) {}

  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override {
    EXPECT_EQ(path, "C:\\BBS\\CFG\\VANTREL");
    asked.push_back(std::string(key) + " " + std::to_string(room));
    std::optional<std::string> value = findIniValue(ini_, key);
    // Cuts as a fixed buffer with a terminator would: a value of room bytes or more keeps room - 1
    // of them.
    if (value && value->size() >= room) value->resize(room - 1);
    return value;
  }

  // One "key room" entry for each lookup, in the order they came, so that a single comparison
  // checks both.
  std::vector<std::string> asked;

 private:
  std::string ini_;
};

// The host is gone when this returns; the result owns its strings and does not depend on it.
std::variant<ListConfig, MissingKey> read(const std::string& ini) {
  IniHost host(ini);
  return readListConfig(host);
}

// The settings of test::completeIni().
ListConfig completeConfig() {
  ListConfig c;
  c.bbsname = "Test Board";
  c.ansiname = "BACK";
  c.entertext = "Press ENTER";
  c.moretext = "More...";
  c.userperscreen = 12;
  c.entries = 20;
  c.enterx = 30;
  c.entery = 24;
  c.morex = 25;
  c.morey = 23;
  c.delay = 50;
  c.farbe1 = 14, c.farbe2 = 11, c.farbe3 = 10, c.farbe4 = 8;
  c.farbe5 = 10, c.farbe6 = 13, c.farbe7 = 7, c.farbe8 = 15;
  c.namesx = 2, c.namesy = 4, c.datex = 30, c.datey = 4, c.timeinx = 38, c.timeiny = 4;
  c.timeoutx = 46, c.timeouty = 4, c.onlinex = 53, c.onliney = 4, c.baudx = 70, c.baudy = 4;
  c.minusx = 44, c.minusy = 4, c.nodex = 62, c.nodey = 4;
  return c;  // every show key 1
}

TEST(ListConfigTest, ReadsEveryKeyInOrderWithItsRoom) {
  IniHost host(completeIni());
  EXPECT_EQ(readListConfig(host), (std::variant<ListConfig, MissingKey>(completeConfig())));
  // The list mirrors the key table; a key that is added, moved or given another room there must
  // change here as well.
  EXPECT_EQ(host.asked,
            (std::vector<std::string>{
                "bbsname 30", "ansiname 10", "entertext 40", "moretext 40",   "userperscreen 4",
                "entries 5",  "enterx 3",    "entery 3",     "morex 3",       "morey 3",
                "delay 4",    "farbe1 3",    "farbe2 3",     "farbe3 3",      "farbe4 3",
                "farbe5 3",   "farbe6 3",    "farbe7 3",     "farbe8 3",      "namesx 3",
                "namesy 3",   "datex 3",     "datey 3",      "timeinx 3",     "timeiny 3",
                "timeoutx 3", "timeouty 3",  "onlinex 3",    "onliney 3",     "baudx 3",
                "baudy 3",    "minusx 4",    "minusy 4",     "nodex 4",       "nodey 4",
                "showname 2", "showdate 2",  "showtimein 2", "showtimeout 2", "showonline 2",
                "showbaud 2", "show[-] 2",   "shownode 2"}));
}

TEST(ListConfigTest, ValuesAndTheirConversion) {
  std::string ini = withKey(completeIni(), "farbe1", "270");  // room 3: two digits
  ini = withKey(ini, "namesx", "abc");
  ini = withKey(ini, "showbaud", "2");
  ini = withKey(ini, "bbsname", "\"A board with a rather long name, cut\"");
  ListConfig expected = completeConfig();
  expected.farbe1 = 27;
  // Text without digits reads as 0 and is not treated as a missing key.
  expected.namesx = 0;
  // Stored as read, not reduced to 0 or 1.
  expected.showbaud = 2;
  // Room 30 keeps 29 bytes, counted after the surrounding quotes are taken off.
  expected.bbsname = "A board with a rather long na";
  EXPECT_EQ(read(ini), (std::variant<ListConfig, MissingKey>(expected)));
}

TEST(ListConfigTest, OptionalKeysHaveDefaults) {
  std::string ini = completeIni();
  for (const char* key :
       {"moretext", "userperscreen", "morex", "morey", "delay", "showname", "showdate",
        "showtimein", "showtimeout", "showonline", "showbaud", "show[-]", "shownode"}) {
    // An empty value passed to withKey stands for a missing key in these tests.
    ini = withKey(ini, key, "");
  }
  ListConfig expected = completeConfig();
  expected.moretext = "-=\xF0=- Press any key for more -=\xF0=-";
  expected.userperscreen = 12;
  // The complete file has 25 and 23 for the page prompt; without those keys it takes the position
  // of the closing prompt.
  expected.morex = 30;  // enterx
  expected.morey = 24;  // entery
  expected.delay = 50;
  EXPECT_EQ(read(ini), (std::variant<ListConfig, MissingKey>(expected)));
}

// Where a case lacks two keys, the one read earlier must be named, whatever their order in the
// case: "namesx" is listed before "farbe1", yet FARBE1 is expected because the colours are read
// before the columns.
TEST(ListConfigTest, TheFirstMissingMandatoryKeyIsTheAnswer) {
  const struct {
    std::vector<const char*> missing;
    const char* errorName;
  } cases[] = {
      {{"bbsname"}, "BBSNAME"},      {{"ansiname"}, "ANSINAME"},       {{"entertext"}, "ENTERTEXT"},
      {{"entries"}, "ENTRIES"},      {{"enterx"}, "ENTERX"},           {{"entery"}, "ENTERY"},
      {{"farbe8"}, "FARBE8"},        {{"namesx", "farbe1"}, "FARBE1"}, {{"namesx"}, "NAMEX"},
      {{"namesy"}, "NAMEY"},         {{"minusy"}, "MINUSY"},           {{"nodey"}, "NODEY"},
      {{"baudx", "nodey"}, "BAUDX"},
  };
  for (const auto& c : cases) {
    // Starts afresh for each case so that keys removed for one do not carry over to the next.
    std::string ini = completeIni();
    for (const char* key : c.missing) ini = withKey(ini, key, "");
    EXPECT_EQ(read(ini), (std::variant<ListConfig, MissingKey>(MissingKey{c.errorName})))
        << c.errorName;
  }
  // With nothing to find, the first key in the table is the one reported.
  EXPECT_EQ(read(""), (std::variant<ListConfig, MissingKey>(MissingKey{"BBSNAME"})))
      << "an empty or missing file";
}

}  // namespace
}  // namespace vantrel
