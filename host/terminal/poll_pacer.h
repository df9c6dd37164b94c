// The pace of pollKey at a real terminal. Each key poll stands for a slice of time (150 us
// by default), which is what makes a pulsing prompt hold each colour for a set time. The
// pacer keeps the slices on an absolute schedule: each poll is given the moment its slice
// starts, and what was drawn before the poll is due to show then. Polls between visible
// changes cost no wait at all; the host waits only until a change is due (or for a key),
// so a prompt that changes seven times a second wakes the host seven times a second, and
// the pace is as exact as the host's clock.
//
// The pacer only does the sums; the host reads the clock and waits.
#pragma once

#include <algorithm>
#include <chrono>
#include <optional>

namespace vantrel {

class PollPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // A schedule this far behind the clock (the polls stopped for a while, or the process
  // was held up) starts afresh rather than racing to catch up.
  static constexpr std::chrono::milliseconds kMaxLag{100};

  // The least a poll stands for. Polls of no time would never wait: the host would spin a
  // core at a prompt and send each step of its pulse as fast as the link takes them. At
  // this pace a prompt's colour holds 10 ms at the INI's default delay, and the host wakes
  // a hundred times a second.
  static constexpr std::chrono::microseconds kShortestPoll{10};

  explicit PollPacer(std::chrono::microseconds perPoll)
      : perPoll_(std::max(perPoll, kShortestPoll)) {}

  // Accounts for one poll made at `now`; returns when its slice starts.
  Clock::time_point poll(Clock::time_point now);
  // Accounts for one more poll made straight after the last one, without the clock.
  void pollAgain() {
    if (schedule_) *schedule_ += perPoll_;
  }
  // When the slices of the polls so far end: `now` when none was made since the restart.
  Clock::time_point end(Clock::time_point now) const { return schedule_.value_or(now); }

  // The polls stopped (the host waited for a key or paused, or a key came); the next one
  // starts afresh.
  void restart() { schedule_.reset(); }

 private:
  std::chrono::microseconds perPoll_;
  std::optional<Clock::time_point> schedule_;  // when the polls so far are due to have ended
};

}  // namespace vantrel
