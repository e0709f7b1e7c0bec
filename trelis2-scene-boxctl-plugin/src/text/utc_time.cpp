/*
 * Writes and reads the journal's UTC timestamps in the single form YYYY-MM-DDTHH:MM:SS.mmmZ; the
 * parser takes only that exact shape with a real date and time of day.
 */
#include "text/utc_time.hpp"

#include <cstdio>
#include <ctime>

namespace trelis {

std::string utc_time_text(UtcTime time) {
  // Uses floor rather than truncation, so a time before 1970 still gives millis from 0 to 999.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
  const auto millis = (time - seconds).count();
  const std::time_t t = static_cast<std::time_t>(seconds.time_since_epoch().count());
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[96];  // room for any int, so that the compiler sees nothing cut
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(millis));
  return text;
}

std::optional<UtcTime> parse_utc_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS.mmmZ
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
  if (text.size() != kShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A 'd' needs a digit, and every other position needs its exact character: a blank instead of
    // T fails.
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
  }
  auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  using namespace std::chrono;
  const year_month_day day{year{number(0, 4)}, month{static_cast<unsigned>(number(5, 2))},
                           std::chrono::day{static_cast<unsigned>(number(8, 2))}};
  const int hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
  // ok() rejects days past a month's end, such as 2026-02-29; hour 24 and second 60 fail too. The
  // three millisecond digits need no check.
  if (!day.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(day) + hours(hour) + minutes(minute) + seconds(second) +
         milliseconds(number(20, 3));
}

}  // namespace trelis
