/*
 * Runs the closing screen on a scripted host and checks the recorded calls by position and by
 * count, once for the still prompt alone and once with the pulsing prompt before it.
 */
#include "screens/closing_screen.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

// Returns the lines by value, since the sink that holds them ends with this call.
Lines close(std::int16_t delay, std::int16_t row, std::string_view keys) {
  TraceSink sink;
  sink.keepLines();
  test::ScriptedHost scripted(HostValues{}, ".", test::keys(keys), sink);
  HostServices& host = scripted.host;
  ListConfig config;
  config.delay = delay;
  showClosingScreen(host, config, "Bye", 30, row);
  return sink.lines();
}

TEST(ClosingScreenTest, RowsFrom22DownAreClampedTo22) {
  const struct {
    std::int16_t row, shown;
  } cases[] = {{21, 21}, {22, 22}, {24, 22}, {32767, 22}, {0, 0}, {-3, -3}};
  for (const auto& c : cases) {
    Lines trace = close(0, c.row, "x");
    EXPECT_EQ(trace[0], "gotoXY 30 " + std::to_string(c.shown)) << c.row;
  }
}

TEST(ClosingScreenTest, StillPromptThenOneWipeWithoutDelay) {
  Lines trace = close(0, 22, "x");
  EXPECT_EQ(
      Lines(trace.begin(), trace.begin() + 9),
      (Lines{"gotoXY 30 22", "setColor 0x0F", "printText \"Bye\"", "gotoXY 79 24", "setColor 0x70",
             "putChar 0xDB", "gotoXY 79 24", "waitKey 120", "setColor 0x00"}));
  // The still prompt makes 8 calls, the wipe 13 rounds of 7 and one final pause: 100 lines.
  EXPECT_EQ(trace.size(), 8u + 13 * 7 + 1);
}

TEST(ClosingScreenTest, PulsingUntilEnterThenWipeStillPromptWipe) {
  Lines trace = close(50, 22, "ab\\rz");
  // No colour is set before the pulsing prompt: it starts in whatever is in force.
  EXPECT_EQ(
      Lines(trace.begin(), trace.begin() + 5),
      (Lines{"gotoXY 30 22", "gotoXY 30 22", "gotoXY 30 22", "printText \"Bye\"", "gotoXY 79 24"}));
  // The polls consume "a" and "b" without effect, and Enter ends them, which leaves "z" for the
  // still prompt's waitKey.
  EXPECT_EQ(test::linesStarting(trace, "pollKey"),
            (Lines{"pollKey 97", "pollKey 98", "pollKey 13"}));
  // Each wipe ends in one pause of 500 ms, so two of them mean two wipes.
  EXPECT_EQ(test::linesStarting(trace, "delayMs 500").size(), 2u);
  EXPECT_EQ(test::linesStarting(trace, "waitKey"), (Lines{"waitKey 122"}));
  Lines still = test::traceFrom(trace, "delayMs 500");
  EXPECT_EQ(still[1], "gotoXY 30 22");
  EXPECT_EQ(still[2], "setColor 0x0F");
}

}  // namespace
}  // namespace vantrel
