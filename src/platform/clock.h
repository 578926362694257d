// The system clock and calendar conversions.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace splyx::platform {

/// The current calendar time, in seconds since 1970-01-01 UTC.
std::int64_t current_time();

/// The calendar time `seconds` as local time, or nothing when it cannot be converted.
std::optional<std::tm> to_local_time(std::int64_t seconds);

/// The calendar time `seconds` as UTC in the Gregorian calendar, also before 1970; nothing when
/// its year does not fit std::tm.
std::optional<std::tm> to_utc(std::int64_t seconds);

}  // namespace splyx::platform
