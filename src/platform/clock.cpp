#include "platform/clock.h"

#include <limits>

namespace splyx::platform {

std::int64_t current_time() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

namespace {

// time_t may be narrower than 64 bits on some targets; refuse what it cannot hold.
std::optional<std::time_t> as_time_t(std::int64_t seconds) {
  if (seconds < std::numeric_limits<std::time_t>::min() ||
      seconds > std::numeric_limits<std::time_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::time_t>(seconds);
}

constexpr std::int64_t seconds_per_day = 86400;

// Division that rounds towards minus infinity, so that instants before 1970 fall on the day
// that holds them.
constexpr std::int64_t floor_divide(std::int64_t value, std::int64_t divisor) {
  std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

}  // namespace

std::optional<std::tm> to_local_time(std::int64_t seconds) {
  auto time = as_time_t(seconds);
  if (!time) return std::nullopt;
  std::tm result{};
#ifdef _WIN32
  if (localtime_s(&result, &*time) != 0) return std::nullopt;
#else
  if (localtime_r(&*time, &result) == nullptr) return std::nullopt;
#endif
  return result;
}

// Computed here rather than by gmtime: the Windows runtime refuses every instant before 1970,
// and this way every platform shows the same dates.
std::optional<std::tm> to_utc(std::int64_t seconds) {
  std::int64_t days = floor_divide(seconds, seconds_per_day);
  // Not seconds - days * seconds_per_day, which overflows near the lowest value.
  std::int64_t second_of_day = seconds % seconds_per_day;
  if (second_of_day < 0) second_of_day += seconds_per_day;
  // The proleptic Gregorian calendar in eras of 400 years (146097 days), with years that start
  // on 1 March, so that the leap day ends the year.
  std::int64_t day_from_era_zero = days + 719468;  // 0000-03-01 to 1970-01-01
  std::int64_t era = floor_divide(day_from_era_zero, 146097);
  std::int64_t day_of_era = day_from_era_zero - era * 146097;
  std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  std::int64_t day_from_march =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  std::int64_t month_from_march = (5 * day_from_march + 2) / 153;
  std::int64_t month = month_from_march < 10 ? month_from_march + 2 : month_from_march - 10;
  std::int64_t year = year_of_era + era * 400 + (month < 2 ? 1 : 0);
  if (year - 1900 < std::numeric_limits<int>::min() ||
      year - 1900 > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  std::tm result{};
  result.tm_year = static_cast<int>(year - 1900);
  result.tm_mon = static_cast<int>(month);
  result.tm_mday = static_cast<int>(day_from_march - (153 * month_from_march + 2) / 5 + 1);
  result.tm_yday = static_cast<int>(month < 2 ? day_from_march - 306
                                              : day_from_march + 59 + (is_leap_year(year) ? 1 : 0));
  // 1970-01-01 was a Thursday.
  result.tm_wday = static_cast<int>(days + 4 - floor_divide(days + 4, 7) * 7);
  result.tm_hour = static_cast<int>(second_of_day / 3600);
  result.tm_min = static_cast<int>(second_of_day / 60 % 60);
  result.tm_sec = static_cast<int>(second_of_day % 60);
  return result;
}

}  // namespace splyx::platform
