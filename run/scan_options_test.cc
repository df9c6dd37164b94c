/*
 * Feeds resolveOptions tables of INI values and command lines and compares the options that come
 * out. The helper puts a program name in front, because the resolver skips the first entry; the
 * last test calls the resolver directly to show that skip.
 */
#include "run/scan_options.h"

#include <gtest/gtest.h>

#include <vector>

namespace vantrel {
namespace {

// Takes an int so that the tables need no casts; the values passed here fit the 16 bits they are
// narrowed to.
ScanOptions resolve(int entries, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "VANTREL");
  return resolveOptions(static_cast<std::int16_t>(entries), arguments);
}

TEST(ScanOptionsTest, EntriesFromTheIniSetTheCountBelow250) {
  const struct {
    int entries;
    int count;
  } cases[] = {{20, 20}, {1, 1}, {249, 249}, {250, 10}, {0, 10}, {32767, 10}, {-5, -5}};
  for (const auto& c : cases) {
    ScanOptions options = resolve(c.entries, {});
    EXPECT_EQ(options.count, c.count) << c.entries;
    EXPECT_FALSE(options.useAlias);
    EXPECT_EQ(options.nodeFilter, 0);
  }
}

// Each case starts from an INI count of 20, so an expected 20 means that no argument set the
// count. "/HN=4" shows that the character right after the slash alone picks the option.
TEST(ScanOptionsTest, CommandLineArguments) {
  const struct {
    std::vector<std::string> arguments;
    int count;
    bool useAlias;
    int nodeFilter;
  } cases[] = {
      {{"5", "20"}, 20, false, 0},
      {{"12abc"}, 12, false, 0},
      {{"-5"}, 20, false, 0},
      {{"/h", "/n=2"}, 20, false, 0},
      {{"/N3"}, 20, false, 0},
      {{"/N=0"}, 20, false, 0},
      {{"/Nx12"}, 20, false, 12},
      {{"/N:3"}, 20, false, 3},
      {{"/HN=4"}, 20, true, 0},
      {{"/H/H"}, 20, true, 0},
      {{"0"}, 0, false, 0},
      {{"/N=2", "15"}, 15, false, 2},
      {{"99999999999999"}, 32767, false, 0},
      {{"/N=99999999999"}, 20, false, 32767},
      {{"/N=-3"}, 20, false, -3},
      {{"", "/", "/N", "/N=", "/X=4"}, 20, false, 0},
  };
  for (const auto& c : cases) {
    ScanOptions options = resolve(20, c.arguments);
    std::string label = ::testing::PrintToString(c.arguments);
    EXPECT_EQ(options.count, c.count) << label;
    EXPECT_EQ(options.useAlias, c.useAlias) << label;
    EXPECT_EQ(options.nodeFilter, c.nodeFilter) << label;
  }
}

TEST(ScanOptionsTest, TheFirstEntryIsNeverAnOption) {
  EXPECT_EQ(resolveOptions(20, std::vector<std::string>{"5"}).count, 20);
}

}  // namespace
}  // namespace vantrel
