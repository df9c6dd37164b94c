#include "config/list_config.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using test::completeIni;
using test::withKey;

class ListConfigTest : public ::testing::Test {
 protected:
  // Loads `ini`; on an error screen returns nothing and keeps the trace.
  std::optional<ListConfig> load(const std::string& ini, std::string_view keys = "x") {
    system_.writeIni(ini);
    TraceSink sink;
    sink.keepLines();
    test::ScriptedHost scripted(system_.values(), system_.dir(), test::keys(keys), sink);
    HostServices& host = scripted.host;
    std::optional<ListConfig> config;
    try {
      config = loadConfig(host);
    } catch (const RunEnded&) {
    }
    lines_ = sink.lines();
    return config;
  }

  test::TestSystem system_;
  std::vector<std::string> lines_;
};

TEST_F(ListConfigTest, ReadsEveryKeyInOrderWithItsRoom) {
  ASSERT_TRUE(load(completeIni()));
  const std::string path = test::quoteTrace(system_.dir().string() + "\\VANTREL");
  const std::vector<std::pair<const char*, int>> expected = {
      {"bbsname", 30},      {"ansiname", 10},  {"entertext", 40},  {"moretext", 40},
      {"userperscreen", 4}, {"entries", 5},    {"enterx", 3},      {"entery", 3},
      {"morex", 3},         {"morey", 3},      {"delay", 4},       {"farbe1", 3},
      {"farbe2", 3},        {"farbe3", 3},     {"farbe4", 3},      {"farbe5", 3},
      {"farbe6", 3},        {"farbe7", 3},     {"farbe8", 3},      {"namesx", 3},
      {"namesy", 3},        {"datex", 3},      {"datey", 3},       {"timeinx", 3},
      {"timeiny", 3},       {"timeoutx", 3},   {"timeouty", 3},    {"onlinex", 3},
      {"onliney", 3},       {"baudx", 3},      {"baudy", 3},       {"minusx", 4},
      {"minusy", 4},        {"nodex", 4},      {"nodey", 4},       {"showname", 2},
      {"showdate", 2},      {"showtimein", 2}, {"showtimeout", 2}, {"showonline", 2},
      {"showbaud", 2},      {"show[-]", 2},    {"shownode", 2}};
  ASSERT_EQ(lines_.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_TRUE(lines_[i].starts_with("readIniValue " + path + " \"" + expected[i].first + "\" " +
                                      std::to_string(expected[i].second) + " "))
        << lines_[i];
  }
}

TEST_F(ListConfigTest, ValuesAndTheirConversion) {
  std::string ini = withKey(completeIni(), "farbe1", "270");  // room 3: two digits
  ini = withKey(ini, "namesx", "abc");
  ini = withKey(ini, "showbaud", "2");
  ini = withKey(ini, "bbsname", "\"A board with a rather long name, cut\"");
  auto config = load(ini);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->farbe1, 27);
  EXPECT_EQ(config->namesx, 0);
  EXPECT_EQ(config->showbaud, 2);
  EXPECT_EQ(config->bbsname, "A board with a rather long na");
  EXPECT_EQ(config->entertext, "Press ENTER");
  EXPECT_EQ(config->entries, 20);
  EXPECT_EQ(config->entery, 24);
}

TEST_F(ListConfigTest, OptionalKeysHaveDefaults) {
  std::string ini = completeIni();
  for (const char* key :
       {"moretext", "userperscreen", "morex", "morey", "delay", "showname", "showdate",
        "showtimein", "showtimeout", "showonline", "showbaud", "show[-]", "shownode"}) {
    ini = withKey(ini, key, "");
  }
  auto config = load(ini);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->moretext, "-=\xF0=- Press any key for more -=\xF0=-");
  EXPECT_EQ(config->userperscreen, 12);
  EXPECT_EQ(config->morex, 30);  // enterx
  EXPECT_EQ(config->morey, 24);  // entery
  EXPECT_EQ(config->delay, 50);
  EXPECT_EQ(config->showname + config->showdate + config->showtimein + config->showtimeout +
                config->showonline + config->showbaud + config->showminus + config->shownode,
            8);
}

TEST_F(ListConfigTest, TheFirstMissingMandatoryKeyEndsTheRunOnScreen001) {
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
    std::string ini = completeIni();
    for (const char* key : c.missing) ini = withKey(ini, key, "");
    EXPECT_FALSE(load(ini)) << c.errorName;
    std::vector<std::string> screen = test::traceFrom(lines_, "printText \"\\x0C\"");
    EXPECT_EQ(
        screen,
        (std::vector<std::string>{
            "printText \"\\x0C\"", "setColor 0x84", "gotoXY 1 1", "printText \"ERRORCODE: 001\"",
            "setColor 0x04", "gotoXY 1 2",
            "printText \"Error in VANTREL.INI at -> " + std::string(c.errorName) + " \"",
            "setColor 0x09", "gotoXY 1 3", "printText \"Please check this out and run again...\"",
            "waitKey 120", "returnToHost"}))
        << c.errorName;
  }
}

TEST_F(ListConfigTest, AMissingFileNamesBbsname) {
  std::filesystem::remove(system_.dir() / "VANTREL.INI");
  TraceSink sink;
  sink.keepLines();
  test::ScriptedHost scripted(system_.values(), system_.dir(), test::keys("x"), sink);
  HostServices& host = scripted.host;
  EXPECT_THROW(loadConfig(host), RunEnded);
  EXPECT_EQ(test::linesStarting(sink.lines(), "printText \"Error"),
            (std::vector<std::string>{"printText \"Error in VANTREL.INI at -> BBSNAME \""}));
}

}  // namespace
}  // namespace vantrel
