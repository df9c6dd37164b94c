/*
 * Steps the schedule from its own value, not from `now`, so small delays never add up.
 */
#include "host/terminal/poll_pacer.h"

namespace vantrel {

PollPacer::Clock::time_point PollPacer::poll(Clock::time_point now) {
  if (!schedule_ || now - *schedule_ > kMaxLag) schedule_ = now;
  const Clock::time_point start = *schedule_;
  *schedule_ += perPoll_;
  return start;
}

}  // namespace vantrel
