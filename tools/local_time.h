// Times of day as the BBS's clock shows them: the local time, to the minute, as the call log
// holds it. Events give them as "YYYY-MM-DD HH:MM".
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

struct LocalTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31, as the month has
  int hour = 0;   // 0..23
  int minute = 0;

  friend auto operator<=>(const LocalTime&, const LocalTime&) = default;
};

// "YYYY-MM-DD HH:MM" (one or more blanks between date and time), or nothing when the text is
// not such a time or names a day the month does not have.
std::optional<LocalTime> parseLocalTime(std::string_view text);

// "YYYY-MM-DD HH:MM".
std::string formatLocalTime(const LocalTime& time);

// The clock's time now, in the local time zone.
LocalTime localTimeNow();

}  // namespace vantrel
