// The pace of pollKey at a real terminal. Each key poll stands for a slice of time (150 us
// by default), which is what makes a pulsing prompt hold each colour for a set time. A sleep
// per poll costs too much and lasts too long (a 150 us sleep takes well over 200 us), and a
// busy poll burns a whole core. Instead the pacer keeps an absolute schedule: each poll adds
// its slice and returns at once, and only when the schedule has run kWaitLead ahead of the
// clock does the host wait out the whole lead in one blocking wait on its input, which a
// key ends at once. That keeps the pace exact, the wake-ups to a few hundred a second and
// a key's effect within a few milliseconds.
//
// The pacer only does the sums; the host reads the clock and waits.
#pragma once

#include <chrono>
#include <optional>

namespace vantrel {

class PollPacer {
 public:
  using Clock = std::chrono::steady_clock;

  // The lead at which the host waits.
  static constexpr std::chrono::microseconds kWaitLead{4000};
  // A schedule this far behind the clock (the polls stopped for a while, or the process
  // was held up) starts afresh rather than racing to catch up.
  static constexpr std::chrono::milliseconds kMaxLag{100};

  explicit PollPacer(std::chrono::microseconds perPoll) : perPoll_(perPoll) {}

  // Accounts for one poll made at `now` and returns how long the host should wait on its
  // input before answering it: zero for not at all.
  Clock::duration poll(Clock::time_point now);

  // The polls stopped (the host waited for a key or paused); the next one starts afresh.
  void restart() { schedule_.reset(); }

 private:
  std::chrono::microseconds perPoll_;
  std::optional<Clock::time_point> schedule_;  // when the polls so far are due to have ended
};

}  // namespace vantrel
