// The link's pace as its speed says, on a clock the test moves.
#include "host/terminal/link_budget.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = LinkBudget::Clock;

TEST(LinkBudgetTest, ASpeedThatSaysNothingOfTheLinkHoldsNothingBack) {
  const Clock::time_point start{};
  for (std::optional<std::int64_t> speed : {std::optional<std::int64_t>{}, {0}, {-2400}, {299}}) {
    LinkBudget budget(speed);
    budget.spend(100'000, start);
    EXPECT_FALSE(budget.paced());
    EXPECT_FALSE(budget.busy(start));
    EXPECT_EQ(budget.onTheLink(start), 0u);
  }
}

TEST(LinkBudgetTest, EachByteTakesTheLinkTenBitsTime) {
  const Clock::time_point start{};
  LinkBudget budget(2400);  // 240 bytes a second
  budget.spend(240, start);
  EXPECT_TRUE(budget.busy(start + 999ms));
  EXPECT_FALSE(budget.busy(start + 1s));
  EXPECT_EQ(budget.onTheLink(start + 500ms), 120u);
  EXPECT_EQ(budget.onTheLink(start + 999ms), 1u) << "a part of a byte is still on its way";
  // Written while the link is busy, bytes queue behind what it carries.
  budget.spend(24, start + 500ms);
  EXPECT_EQ(budget.freeAt(), start + 1100ms);
  // An idle link saves no time for a burst later: the next bytes start when written.
  budget.spend(24, start + 5s);
  EXPECT_EQ(budget.freeAt(), start + 5100ms);
}

TEST(LinkBudgetTest, StepsOfAnAnimationOverTheBudgetAreSkippedSoItNeverOutrunsTheLink) {
  // A pulse offers 48 bytes every 100 ms (480 a second) to a 2400 bit/s link; a step goes
  // only when the link is free.
  const Clock::time_point start{};
  LinkBudget budget(2400);
  std::size_t sent = 0;
  int steps = 0;
  for (Clock::time_point now = start; now < start + 10s; now += 100ms) {
    if (budget.busy(now)) continue;
    budget.spend(48, now);
    sent += 48;
    ++steps;
  }
  EXPECT_LE(sent, 2400u + 48u) << "more than ten seconds of the link";
  EXPECT_GE(sent, 2400u - 48u) << "the link stood idle";
  EXPECT_EQ(steps, 50) << "every other step";
}

}  // namespace
}  // namespace vantrel
