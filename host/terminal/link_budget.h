// The pace of the caller's link as the board sees it: its speed in bits per second, from the
// drop file (DOOR32.SYS line 3, DOOR.SYS lines 2 and 5, DORINFOn.DEF line 5). A caller's
// program that reads slowly from its own receive buffer (a telnet-to-serial bridge in front
// of a real modem) acknowledges everything at once, so what the system says is still queued
// tells nothing of it; the budget does: every byte written takes the link 10 bits' time
// (8 data bits, a start and a stop bit), and the link is busy until it has carried all that
// was written. The host sends nothing new while the link is busy, so a pulse step that the
// link cannot carry yet is skipped, never queued, an animation never goes faster on average
// than the link, and a new page waits behind no more than what the link still carries of
// the screen it replaces.
//
// A speed below kSlowest (0 is what boards write for a local caller) or none at all says
// nothing of the link: then the budget never holds anything back, and only what the system
// says is queued does. Boards on telnet write a nominal 38400 or 115200; those are taken at
// their word, and cost a fast caller at most the time such a link takes for a screen.
//
// Plain sums; the host reads the clock.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel {

class LinkBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // The slowest speed taken as a link's: the slowest modems' 300 bit/s.
  static constexpr std::int64_t kSlowest = 300;

  LinkBudget() = default;
  explicit LinkBudget(std::optional<std::int64_t> bitsPerSecond);

  // Whether the link's speed is known, so that the budget paces anything.
  bool paced() const { return bitsPerSecond_ > 0; }
  std::int64_t bitsPerSecond() const { return bitsPerSecond_; }

  // `bytes` were written at `now`.
  void spend(std::size_t bytes, Clock::time_point now);
  // Whether the link still carries bytes written before, at `now`.
  bool busy(Clock::time_point now) const { return paced() && now < freeAt_; }
  // When the link will have carried everything written so far.
  Clock::time_point freeAt() const { return freeAt_; }
  // How many of the bytes written the link has not carried yet at `now`.
  std::size_t onTheLink(Clock::time_point now) const;

 private:
  std::int64_t bitsPerSecond_ = 0;  // 0: not known
  Clock::time_point freeAt_{};
};

}  // namespace vantrel
