/*
 * Checks the parsing of timestamps, the format of dates and the stamp made from a fixed value,
 * mostly with tables of inputs and results. The instants are passed in rather than read from the
 * clock or the environment, so the results do not change with the day of the run.
 */
#include "substitution/date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/run_failure.h"

namespace splyx {
namespace {

struct timestamp_case {
  std::string_view value;
  std::optional<std::int64_t> seconds;
};

TEST(DateTest, TimestampsAreDigitsWithAnOptionalMinus) {
  // The largest and smallest 64-bit values are accepted and the next ones beyond them refused, so
  // overflow gives nothing rather than a wrapped or clipped number.
  const timestamp_case cases[] = {
      {"0", 0},
      {"1711929599", 1711929599},
      {"-1", -1},
      {"-0", 0},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1\n", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"0x10", std::nullopt},
      {"--1", std::nullopt},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775809", std::nullopt},
      {"99999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_timestamp(c.value), c.seconds) << "value: \"" << c.value << "\"";
  }
}

TEST(DateTest, MonthsHaveTheirEnglishNamesAndDaysTwoDigits) {
  const char* const months[] = {"January",   "February", "March",    "April",
                                "May",       "June",     "July",     "August",
                                "September", "October",  "November", "December"};
  for (int month = 0; month < 12; ++month) {
    std::tm when{};
    // std::tm counts years from 1900 and months from 0, so a year of 126 and a month of 0 mean
    // January 2026.
    when.tm_year = 2026 - 1900;
    when.tm_mon = month;
    when.tm_mday = 3;
    EXPECT_EQ(format_date(when), std::string("2026 ") + months[month] + " 03");
  }
}

struct fixed_date_case {
  std::string_view value;
  std::string_view date;
};

TEST(DateTest, FixedInstantIsShownInUtc) {
  // A negative count goes back before 1970: -1 is the last second of 1969. The value 951782400
  // falls on the leap day of 2000.
  const fixed_date_case cases[] = {
      {"0", "1970 January 01"},
      {"-1", "1969 December 31"},
      // The last second of a month, and the first of the next.
      {"1711929599", "2024 March 31"},
      {"1711929600", "2024 April 01"},
      {"951782400", "2000 February 29"},
      {"1733184000", "2024 December 03"},
  };
  for (const auto& c : cases) {
    // The clock's time plays no part.
    EXPECT_EQ(date_stamp(std::string(c.value), 1000000000), c.date) << "value: " << c.value;
  }
}

TEST(DateTest, AnythingElseEndsTheRunWithTheValue) {
  // Out of range, malformed, and a 64-bit count of seconds whose year no calendar holds.
  for (std::string value : {"", "+1", "1.5", "9223372036854775808", "9223372036854775807"}) {
    try {
      date_stamp(value, 0);
      // Reached only when nothing was thrown. It records the failure without leaving the loop, so
      // the remaining values are still tried.
      ADD_FAILURE() << "no failure for \"" << value << "\"";
    } catch (const run_failure& failure) {
      EXPECT_EQ(failure.message,
                "splyx: SOURCE_DATE_EPOCH is not a valid timestamp: \"" + value + "\"\n");
    }
  }
}

}  // namespace
}  // namespace splyx
