#include "host/screen/caller_screen.h"

#include <gtest/gtest.h>

#include "host/screen/screen_model.h"

namespace vantrel {
namespace {

std::string updateOf(CallerScreen& screen) {
  std::string bytes;
  screen.update(bytes);
  return bytes;
}

// The last cell drawn, with the cursor left in the last row: a terminal with automatic wrap
// on would scroll, so the modes go out before the first update and after every forget.
TEST(CallerScreenTest, WrapGoesOffFirstAndAgainOnceTheTerminalIsForgotten) {
  CallerScreen screen(Charset::utf8);
  ScreenModel terminal;
  screen.gotoXY(80, 25);
  screen.printText("Z");
  screen.gotoXY(1, 25);
  const std::string first = updateOf(screen);
  EXPECT_TRUE(first.starts_with("\x1b[?7l")) << first;
  terminal.feed(first);
  EXPECT_EQ(terminal.textAt(80, 25, 1), "Z");
  EXPECT_EQ(terminal.scrolledLines(), 0);
  EXPECT_FALSE(screen.ahead());

  screen.gotoXY(2, 25);
  EXPECT_TRUE(screen.ahead()) << "the cursor moved";
  EXPECT_EQ(updateOf(screen).find("\x1b[?7l"), std::string::npos);

  screen.forget();
  EXPECT_TRUE(screen.ahead());
  ScreenModel fresh;
  fresh.feed("\x1b[?7h");  // what someone else left it in
  const std::string again = updateOf(screen);
  EXPECT_TRUE(again.starts_with("\x1b[?7l")) << again;
  fresh.feed(again);
  EXPECT_EQ(fresh.textAt(80, 25, 1), "Z");
  EXPECT_EQ(fresh.scrolledLines(), 0);
}

TEST(CallerScreenTest, AFormFeedIsToldOnceEvenOnAClearScreen) {
  CallerScreen screen(Charset::utf8);
  EXPECT_FALSE(screen.takeCleared());
  screen.printText("\f");
  EXPECT_TRUE(screen.takeCleared());
  EXPECT_FALSE(screen.takeCleared());
}

}  // namespace
}  // namespace vantrel
