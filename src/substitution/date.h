// The date stamp: "%DATE%" becomes the current date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "text/directive_handler.h"

namespace splyx {

/// The environment variable that, when set, fixes the instant that "%DATE%" shows.
inline constexpr std::string_view fixed_date_variable = "SOURCE_DATE_EPOCH";

/// The count of seconds that `value` writes: ASCII digits with an optional leading "-",
/// within 64 bits. Nothing for any other text (empty, a sign alone, "+", spaces, fractions).
std::optional<std::int64_t> parse_timestamp(std::string_view value);

/// `when` as "%Y %B %d", with the month's English name.
std::string format_date(const std::tm& when);

/// The text of a date stamp: the UTC date of `fixed_value` when it is given (the value of
/// fixed_date_variable), else the local date of `now`, in seconds since 1970-01-01 UTC.
/// Raises run_failure when `fixed_value` is no timestamp or the instant has no date.
std::string date_stamp(const std::optional<std::string>& fixed_value, std::int64_t now);

/// The handler of "%DATE%": writes the date as "%Y %B %d"; consumes nothing.
void date_directive(scan_context& context, std::string_view text, std::size_t& position);

}  // namespace splyx
