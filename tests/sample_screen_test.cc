// The sample board as a terminal shows it: the plug-in run on a host whose screen is the
// hosts' screen (host/screen/caller_screen.h) feeding a terminal model, looked at while the caller
// is waited for.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "host/files/ini_file.h"
#include "host/files/screen_file.h"
#include "host/host_services.h"
#include "host/program/run_hosted.h"
#include "host/screen/caller_screen.h"
#include "host/screen/screen_model.h"
#include "tests/test_system.h"

namespace vantrel {
namespace {

// Shows everything on a terminal model and answers every wait with Enter; the screen at
// each wait is kept.
class ScreenHost final : public HostServices {
 public:
  explicit ScreenHost(std::filesystem::path system)
      : system_(std::move(system)), values_{system_.string() + "\\", 1, system_.string(), ""} {}

  void printText(std::string_view text) override { drawn_.printText(text); }
  void putChar(std::uint8_t ch) override { drawn_.putChar(ch); }
  void gotoXY(std::int16_t column, std::int16_t row) override { drawn_.gotoXY(column, row); }
  void setColor(std::uint8_t attribute) override { drawn_.setColor(attribute); }
  void clearToEol() override { drawn_.clearToEol(); }
  std::uint8_t pollKey() override { return waited(); }
  std::uint8_t waitKey() override { return waited(); }
  void delayMs(std::uint32_t) override { show(); }
  void checkCaller() override {}
  void showScreenFile(std::string_view name, std::string_view) override {
    if (auto bytes = readScreenFile(system_, name)) drawn_.drawScreenFile(*bytes);
  }
  std::optional<std::string> readIniValue(std::string_view path, std::string_view key,
                                          std::size_t room) override {
    return readIniFileValue(path, key, room);
  }
  void notifyHost(int, std::string_view) override {}
  const HostValues& values() const override { return values_; }

  ScreenModel screen;
  std::vector<std::vector<std::string>> screensAtWaits;
  std::vector<int> attributesOfRowSix;  // at the first wait, by column

 protected:
  void onReturnToHost() override {}

 private:
  void show() {
    std::string bytes;
    drawn_.update(bytes);
    screen.feed(bytes);
  }
  std::uint8_t waited() {
    show();
    if (screensAtWaits.empty()) {
      for (int column = 1; column <= 80; ++column) {
        attributesOfRowSix.push_back(screen.cell(column, 6).attribute());
      }
    }
    screensAtWaits.push_back(test::shownRows(screen));
    return 13;
  }

  std::filesystem::path system_;
  HostValues values_;
  CallerScreen drawn_{Charset::utf8};
};

const std::filesystem::path& copyOfTheSample(const test::TempDir& temp) {
  std::filesystem::copy(std::filesystem::path(VANTREL_SOURCE_DIR) / "sample", temp.path());
  return temp.path();
}

class SampleScreenTest : public ::testing::Test {
 protected:
  SampleScreenTest() {
    std::vector<std::string> arguments = {"vantrel"};
    runHosted(host, arguments);
  }
  test::TempDir temp;
  ScreenHost host{copyOfTheSample(temp)};
};

TEST_F(SampleScreenTest, TheFirstPageStandsInItsFrameUnderItsHeadings) {
  ASSERT_FALSE(host.screensAtWaits.empty());
  const std::vector<std::string>& page = host.screensAtWaits.front();
  EXPECT_TRUE(page[0].starts_with("Vantrel V3.00")) << page[0];
  EXPECT_TRUE(page[1].starts_with("\u2554\u2550\u2550\u2561 The Rusty Carrier BBS \u255E"));
  EXPECT_EQ(page[3],
            "\u2551  Caller                     Date    Login - Logout Online   Node   Speed     "
            "\u2551");
  EXPECT_EQ(page[5],
            "\u2551  Aino Halonen               03 Dec  15:58 - 16:22  ( 24')     2    38400     "
            "\u2551");
  EXPECT_EQ(test::columnOf(page[21], "-=\u2261=- ENTER for more callers -=\u2261=-"), 20);
  // The frame is whole: the columns drawn over the background never reach it.
  for (int row = 3; row <= 24; ++row) {
    EXPECT_TRUE(page[row - 1].starts_with("\u2551") || page[row - 1].starts_with("\u255F")) << row;
    EXPECT_TRUE(page[row - 1].ends_with("\u2551") || page[row - 1].ends_with("\u2562")) << row;
  }
  EXPECT_TRUE(page[24].starts_with("\u255A") && page[24].ends_with("\u255D"));
  EXPECT_EQ(host.screen.scrolledLines(), 0);
}

TEST_F(SampleScreenTest, EachColumnHasItsColour) {
  // Column of each field on the first caller's row and the colour VANTREL.INI gives it.
  const std::vector<std::pair<int, int>> fields = {{4, 14},  {31, 11}, {39, 10}, {45, 8},
                                                   {47, 10}, {54, 13}, {65, 7},  {70, 15}};
  for (auto [column, attribute] : fields) {
    EXPECT_EQ(host.attributesOfRowSix[column - 1], attribute) << "column " << column;
  }
}

TEST_F(SampleScreenTest, PagesOfTwelveThenTheClosingScreenAndTheWipe) {
  // 30 callers at 12 a page: two page prompts, the pulsing closing prompt, the still one.
  ASSERT_EQ(host.screensAtWaits.size(), 4u);
  EXPECT_EQ(test::columnOf(host.screensAtWaits[1][5], "Priya Raman"), 4);
  EXPECT_EQ(test::columnOf(host.screensAtWaits[2][5], "Marta Oyelaran"), 4);
  EXPECT_EQ(test::columnOf(host.screensAtWaits[2][21], "Press ENTER to return to the board"), 22);
  EXPECT_EQ(test::columnOf(host.screensAtWaits[3][21], "Press ENTER to return to the board"), 22);
  EXPECT_EQ(test::shownRows(host.screen), std::vector<std::string>(25)) << "wiped at the end";
  EXPECT_EQ(host.screen.scrolledLines(), 0);
}

TEST(SampleBackgroundTest, IsWhatTheScriptDrawsFromTheIni) {
  std::string command = "python3 " VANTREL_SOURCE_DIR "/scripts/make-background --check";
  EXPECT_EQ(std::system(command.c_str()), 0) << "run scripts/make-background";
}

}  // namespace
}  // namespace vantrel
