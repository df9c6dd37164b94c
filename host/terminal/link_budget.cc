#include "host/terminal/link_budget.h"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

constexpr std::int64_t kBitsPerByte = 10;  // 8 data bits, a start and a stop bit

}  // namespace

LinkBudget::LinkBudget(std::optional<std::int64_t> bitsPerSecond) {
  if (bitsPerSecond && *bitsPerSecond >= kSlowest) bitsPerSecond_ = *bitsPerSecond;
}

void LinkBudget::spend(std::size_t bytes, Clock::time_point now) {
  if (!paced() || bytes == 0) return;
  const auto nanos =
      static_cast<std::int64_t>(bytes) * kBitsPerByte * 1'000'000'000 / bitsPerSecond_;
  freeAt_ = std::max(freeAt_, now) + std::chrono::nanoseconds(nanos);
}

std::size_t LinkBudget::onTheLink(Clock::time_point now) const {
  if (!busy(now)) return 0;
  const std::chrono::duration<double> left = freeAt_ - now;
  // Rounded up: a part of a byte is a byte still on its way.
  return static_cast<std::size_t>(
      std::ceil(left.count() * static_cast<double>(bitsPerSecond_) / kBitsPerByte));
}

}  // namespace vantrel
