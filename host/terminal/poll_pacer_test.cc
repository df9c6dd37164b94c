#include "host/terminal/poll_pacer.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using Clock = PollPacer::Clock;

// Plays polls that take no time themselves; each wait the pacer asks for is taken in full.
struct PacedRun {
  Clock::duration elapsed{};
  int waits = 0;
};

PacedRun runPolls(PollPacer& pacer, int polls, Clock::time_point start,
                  Clock::duration oversleep = 0us) {
  PacedRun run;
  Clock::time_point now = start;
  for (int i = 0; i < polls; ++i) {
    Clock::duration wait = pacer.poll(now);
    if (wait > wait.zero()) {
      ++run.waits;
      now += wait + oversleep;
    }
  }
  run.elapsed = now - start;
  return run;
}

TEST(PollPacerTest, PollsReturnAtOnceUntilTheScheduleLeadsThenWaitOutTheLead) {
  PollPacer pacer(150us);
  Clock::time_point now{};
  // 26 polls make a lead of 3.9 ms; the 27th makes 4.05 ms, which is waited out.
  for (int i = 1; i <= 26; ++i) EXPECT_EQ(pacer.poll(now), 0us) << "poll " << i;
  EXPECT_EQ(pacer.poll(now), 4050us);
  // Had the wait ended at once (a signal), the lead is still there: the next poll waits.
  EXPECT_EQ(pacer.poll(now), 4200us);
  now += 1ms;
  EXPECT_EQ(pacer.poll(now), 0us);  // 3.35 ms ahead: under the lead that is waited out
}

TEST(PollPacerTest, KeepsThePaceOverASecondWithFewWakeUps) {
  PollPacer pacer(150us);
  // A pulse of seven colours at 50 polls a step and 20 steps a colour.
  PacedRun run = runPolls(pacer, 7 * 20 * 50, Clock::time_point{});
  EXPECT_GE(run.elapsed, 1050ms - 4ms);
  EXPECT_LE(run.elapsed, 1050ms);
  EXPECT_LT(run.waits, 300);
  EXPECT_GT(run.waits, 200);
}

TEST(PollPacerTest, OversleepingDoesNotSlowThePace) {
  PollPacer pacer(150us);
  PacedRun run = runPolls(pacer, 7 * 20 * 50, Clock::time_point{}, 300us);
  EXPECT_LE(run.elapsed, 1050ms + 1ms);
}

TEST(PollPacerTest, AScheduleFarBehindStartsAfresh) {
  PollPacer pacer(150us);
  Clock::time_point now{};
  runPolls(pacer, 100, now);
  now += 1s;  // the polls stopped for a second, say at a pause
  // No burst of polls that catch up: the pace goes on from now.
  for (int i = 1; i <= 26; ++i) EXPECT_EQ(pacer.poll(now), 0us);
  EXPECT_EQ(pacer.poll(now), 4050us);
}

TEST(PollPacerTest, RestartForgetsTheLead) {
  PollPacer pacer(150us);
  Clock::time_point now{};
  // A lead of 3.9 ms, just under what is waited out: one more poll would wait.
  for (int i = 0; i < 26; ++i) ASSERT_EQ(pacer.poll(now), 0us);
  pacer.restart();
  // The schedule starts at `now` again: 26 more polls before the first wait.
  for (int i = 1; i <= 26; ++i) EXPECT_EQ(pacer.poll(now), 0us) << "poll " << i;
  EXPECT_EQ(pacer.poll(now), 4050us);
}

TEST(PollPacerTest, PollsOfNoTimeNeverWait) {
  PollPacer pacer(0us);
  PacedRun run = runPolls(pacer, 100'000, Clock::time_point{});
  EXPECT_EQ(run.waits, 0);
}

}  // namespace
}  // namespace vantrel
