/*
 * Runs loadConfig() on a scripted host and compares the trace lines kept in memory, both for a run
 * that ends on the error screen and for one that loads its settings.
 */
#include "run/load_config.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

// The trace of loading the settings of `system`, up to the end of the run if it ends.
Lines loadTrace(const test::TestSystem& system) {
  TraceSink sink;
  sink.keepLines();
  test::ScriptedHost scripted(system.values(), system.dir(), test::keys("x"), sink);
  try {
    // The error screen leaves loadConfig() by throwing RunEnded; catching it lets both outcomes
    // hand back their trace.
    loadConfig(scripted.host);
  } catch (const RunEnded&) {
  }
  return sink.lines();
}

TEST(LoadConfigTest, AMissingMandatoryKeyEndsTheRunOnScreen001NamingIt) {
  test::TestSystem system;
  // Two keys are withheld, but the screen names only FARBE1, the first one missed. The final
  // waitKey 120 is the scripted x.
  system.writeIni(test::withKey(test::withKey(test::completeIni(), "namesx", ""), "farbe1", ""));
  EXPECT_EQ(
      test::traceFrom(loadTrace(system), "printText \"\\x0C\""),
      (Lines{"printText \"\\x0C\"", "setColor 0x84", "gotoXY 1 1", "printText \"ERRORCODE: 001\"",
             "setColor 0x04", "gotoXY 1 2", "printText \"Error in VANTREL.INI at -> FARBE1 \"",
             "setColor 0x09", "gotoXY 1 3", "printText \"Please check this out and run again...\"",
             "waitKey 120", "returnToHost"}));

  std::filesystem::remove(system.dir() / "VANTREL.INI");
  EXPECT_EQ(test::linesStarting(loadTrace(system), "printText \"Error"),
            (Lines{"printText \"Error in VANTREL.INI at -> BBSNAME \""}));
}

TEST(LoadConfigTest, CompleteSettingsShowNothing) {
  test::TestSystem system;
  const Lines trace = loadTrace(system);
  // Equal counts mean that every line is a settings read, so nothing was drawn.
  EXPECT_EQ(trace.size(), 43u);
  EXPECT_EQ(test::linesStarting(trace, "readIniValue").size(), 43u);
}

}  // namespace
}  // namespace vantrel
