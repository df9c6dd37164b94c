/*
 * Runs each screen prompt against a scripted host and compares the trace of host calls with the
 * exact sequence expected. The fixture's host() takes a key script and builds the host, whose
 * calls go to a trace sink that the fixture keeps. The trace grows across prompts run on one host,
 * so a test of a second prompt must skip the first one's lines.
 */
#include "screens/prompts.h"

#include <gtest/gtest.h>

#include "tests/test_system.h"

namespace vantrel {
namespace {

using Lines = std::vector<std::string>;

class PromptsTest : public ::testing::Test {
 protected:
  HostServices& host(std::string_view keys) {
    sink_.keepLines();
    scripted_ = std::make_unique<test::ScriptedHost>(HostValues{}, ".", test::keys(keys), sink_);
    return scripted_->host;
  }
  const Lines& trace() const { return sink_.lines(); }

  // Declared before the host that is given it, so it is destroyed after the host.
  TraceSink sink_;
  std::unique_ptr<test::ScriptedHost> scripted_;
};

TEST_F(PromptsTest, TitleLineOneGotoAndOneCharacterAtATime) {
  printTitleLine(host(""), 1, 1, std::string(79, '-') + "|");
  ASSERT_EQ(trace().size(), 160u);
  EXPECT_EQ(trace()[0], "gotoXY 1 1");
  EXPECT_EQ(trace()[1], "printText \"-\"");
  EXPECT_EQ(trace()[158], "gotoXY 80 1");
  EXPECT_EQ(trace()[159], "printText \"|\"");
}

TEST_F(PromptsTest, AnimatedPromptPulsesAndOnlyEnterEndsIt) {
  // Two polls a step: keys a, space, Escape arrive in step 1 and 2, Enter in step 3.
  animatedPrompt(host("a \\e{1}\\r"), "Go%s", 10, 20, 2);
  // The text is drawn in step 1 only, with its %s untouched, and Enter ends step 3 before its
  // second poll.
  EXPECT_EQ(trace(),
            (Lines{"gotoXY 10 20", "gotoXY 10 20", "gotoXY 10 20", "printText \"Go%s\"",
                   "gotoXY 79 24", "pollKey 97", "pollKey 32", "gotoXY 10 20", "gotoXY 79 24",
                   "pollKey 27", "pollKey 0", "gotoXY 10 20", "gotoXY 79 24", "pollKey 13"}));
  EXPECT_FALSE(promptState().enterSeen);
  EXPECT_EQ(promptState().stepCounter, 0);
}

TEST_F(PromptsTest, AnimatedPromptColourSequence) {
  // One poll a step; Enter arrives in step 300, after two whole cycles and then some.
  animatedPrompt(host("{299}\\r"), "T", 1, 2, 1);
  Lines colours = test::linesStarting(trace(), "setColor");
  // A change every 20 steps gives 300 / 20 = 15 colours; the seven repeat after 140 steps. The
  // last is set in step 300 ahead of the poll that reads Enter, so no redraw follows it.
  EXPECT_EQ(colours, (Lines{"setColor 0x0F", "setColor 0x0B", "setColor 0x07", "setColor 0x03",
                            "setColor 0x09", "setColor 0x01", "setColor 0x00", "setColor 0x0F",
                            "setColor 0x0B", "setColor 0x07", "setColor 0x03", "setColor 0x09",
                            "setColor 0x01", "setColor 0x00", "setColor 0x0F"}));
  // The text is drawn first, then after every colour change.
  EXPECT_EQ(test::linesStarting(trace(), "printText").size(), 15u);
  // Step 20 sets white; the redraw comes at the start of step 21.
  Lines from = test::traceFrom(trace(), "setColor 0x0F");
  EXPECT_EQ(Lines(from.begin(), from.begin() + 6),
            (Lines{"setColor 0x0F", "gotoXY 79 24", "pollKey 0", "gotoXY 1 2", "gotoXY 1 2",
                   "printText \"T\""}));
}

TEST_F(PromptsTest, EachPromptStartsAfresh) {
  HostServices& h = host("{25}\\r\\r");
  animatedPrompt(h, "A", 1, 1, 1);
  std::size_t first = trace().size();
  animatedPrompt(h, "B", 1, 1, 1);
  Lines second(trace().begin() + static_cast<long>(first), trace().end());
  // The first prompt ended in step 26, after one colour change; neither its count nor its colour
  // carries over.
  EXPECT_EQ(second, (Lines{"gotoXY 1 1", "gotoXY 1 1", "gotoXY 1 1", "printText \"B\"",
                           "gotoXY 79 24", "pollKey 13"}));
}

TEST_F(PromptsTest, StaticPromptAndBlockCursor) {
  staticPrompt(host("x"), "Any key", 5, 6);
  EXPECT_EQ(trace(), (Lines{"gotoXY 5 6", "setColor 0x0F", "printText \"Any key\"", "gotoXY 79 24",
                            "setColor 0x70", "putChar 0xDB", "gotoXY 79 24", "waitKey 120"}));
}

TEST_F(PromptsTest, WipeClearsFromTheEdgesInwards) {
  wipeScreen(host(""));
  // Rows i and 25 - i are cleared for i from 0 to 12, seven calls a pair, and one closing delay
  // makes 92.
  ASSERT_EQ(trace().size(), 13u * 7 + 1);
  EXPECT_EQ(Lines(trace().begin(), trace().begin() + 7),
            (Lines{"setColor 0x00", "gotoXY 1 0", "clearToEol", "gotoXY 1 25", "clearToEol",
                   "delayMs 39", "gotoXY 79 25"}));
  EXPECT_EQ(Lines(trace().end() - 8, trace().end()),
            (Lines{"setColor 0x00", "gotoXY 1 12", "clearToEol", "gotoXY 1 13", "clearToEol",
                   "delayMs 39", "gotoXY 79 25", "delayMs 500"}));
}

}  // namespace
}  // namespace vantrel
