#include "host/terminal/poll_pacer.h"

namespace vantrel {

PollPacer::Clock::duration PollPacer::poll(Clock::time_point now) {
  if (!schedule_ || now - *schedule_ > kMaxLag) schedule_ = now;
  *schedule_ += perPoll_;
  Clock::duration lead = *schedule_ - now;
  return lead >= kWaitLead ? lead : Clock::duration::zero();
}

}  // namespace vantrel
