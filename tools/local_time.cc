/*
 * Reads, writes and fetches local times to the minute. The parser eats its text from the front:
 * each helper checks the next characters and removes them when they fit, so the calls have to
 * follow the order of the written form. Ranges are checked once the whole text has matched.
 */
#include "tools/local_time.h"

#include <cstdio>
#include <ctime>

namespace vantrel {
namespace {

bool leapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be within 1..12, as it indexes the table.
int daysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// Takes `digits` decimal digits from the front of `text`.
std::optional<int> digits(std::string_view& text, std::size_t count) {
  if (text.size() < count) return std::nullopt;
  int value = 0;
  // Only digits pass, so a sign, a blank or a short field such as "8:" is refused. The text is not
  // shortened on failure.
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  text.remove_prefix(count);
  return value;
}

bool take(std::string_view& text, char c) {
  if (!text.starts_with(c)) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<LocalTime> parseLocalTime(std::string_view text) {
  LocalTime time;
  auto year = digits(text, 4);
  if (!year || !take(text, '-')) return std::nullopt;
  auto month = digits(text, 2);
  if (!month || !take(text, '-')) return std::nullopt;
  auto day = digits(text, 2);
  if (!day || !take(text, ' ')) return std::nullopt;
  // One blank was required above; this skips further ones.
  while (take(text, ' ')) {
  }
  auto hour = digits(text, 2);
  if (!hour || !take(text, ':')) return std::nullopt;
  auto minute = digits(text, 2);
  if (!minute || !text.empty()) return std::nullopt;
  // The month is tested before daysIn is called, and || stops at the first failure, so month 13
  // does not reach the table.
  if (*month < 1 || *month > 12 || *day < 1 || *day > daysIn(*year, *month) || *hour > 23 ||
      *minute > 59) {
    return std::nullopt;
  }
  return LocalTime{*year, *month, *day, *hour, *minute};
}

std::string formatLocalTime(const LocalTime& time) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year, time.month, time.day,
                time.hour, time.minute);
  return text;
}

LocalTime localTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0: December 2026 arrives as 126 and 11.
  return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min};
}

}  // namespace vantrel
