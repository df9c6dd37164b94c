#include "host/terminal/poll_pacer.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = PollPacer::Clock;

TEST(PollPacerTest, EachPollStartsOneSliceAfterTheOneBeforeWhateverTheClockSays) {
  PollPacer pacer(150us);
  const Clock::time_point start{};
  EXPECT_EQ(pacer.end(start), start);
  // Polls made at once (nothing drawn between them) run ahead of the clock...
  for (int i = 0; i < 1000; ++i) EXPECT_EQ(pacer.poll(start), start + i * 150us);
  EXPECT_EQ(pacer.end(start), start + 150ms);
  // ...and polls made late (the host waited past a slice) do not slow the pace.
  EXPECT_EQ(pacer.poll(start + 150ms + 60us), start + 150ms);
  EXPECT_EQ(pacer.poll(start + 150ms + 60us), start + 150ms + 150us);
}

TEST(PollPacerTest, AScheduleFarBehindStartsAfreshAndRestartForgetsIt) {
  PollPacer pacer(150us);
  Clock::time_point now{};
  for (int i = 0; i < 100; ++i) pacer.poll(now);
  now += 1s;  // the polls stopped for a second, say at a pause
  EXPECT_EQ(pacer.poll(now), now) << "no burst of polls that catch up";
  for (int i = 0; i < 100; ++i) pacer.poll(now);
  pacer.restart();
  EXPECT_EQ(pacer.poll(now), now);
}

TEST(PollPacerTest, APollNeverStandsForLessThanTheShortestSlice) {
  for (auto perPoll : {0us, 1us, PollPacer::kShortestPoll - 1us}) {
    PollPacer pacer(perPoll);
    const Clock::time_point now{};
    for (int i = 0; i < 1000; ++i) pacer.poll(now);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::microseconds>(pacer.end(now) - now).count(),
              1000 * PollPacer::kShortestPoll.count())
        << perPoll.count() << " us a poll";
  }
}

}  // namespace
}  // namespace vantrel
