#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace splyx::platform {
namespace {

struct utc_case {
  std::int64_t seconds;
  int year, month, day, hour, minute, second, week_day, year_day;
};

TEST(ClockTest, UtcDatesOnBothSidesOf1970AndAtCalendarEdges) {
  const utc_case cases[] = {
      {0, 1970, 1, 1, 0, 0, 0, 4, 0},
      {-1, 1969, 12, 31, 23, 59, 59, 3, 364},
      {-86400, 1969, 12, 31, 0, 0, 0, 3, 364},
      {-86401, 1969, 12, 30, 23, 59, 59, 2, 363},
      {951782400, 2000, 2, 29, 0, 0, 0, 2, 59},    // a leap day in a 400th year
      {978220800, 2000, 12, 31, 0, 0, 0, 0, 365},  // the last day of a leap year
      {4107542400, 2100, 3, 1, 0, 0, 0, 1, 59},    // 2100 is no leap year
      {-2203891200, 1900, 3, 1, 0, 0, 0, 4, 59},   // nor is 1900
      {-62135596800, 1, 1, 1, 0, 0, 0, 1, 0},
      {-62135596801, 0, 12, 31, 23, 59, 59, 0, 365},  // year 0 is a leap year
      {253402300799, 9999, 12, 31, 23, 59, 59, 5, 364},
  };
  for (const auto& c : cases) {
    auto when = to_utc(c.seconds);
    ASSERT_TRUE(when) << c.seconds;
    EXPECT_EQ(when->tm_year + 1900, c.year) << c.seconds;
    EXPECT_EQ(when->tm_mon + 1, c.month) << c.seconds;
    EXPECT_EQ(when->tm_mday, c.day) << c.seconds;
    EXPECT_EQ(when->tm_hour, c.hour) << c.seconds;
    EXPECT_EQ(when->tm_min, c.minute) << c.seconds;
    EXPECT_EQ(when->tm_sec, c.second) << c.seconds;
    EXPECT_EQ(when->tm_wday, c.week_day) << c.seconds;
    EXPECT_EQ(when->tm_yday, c.year_day) << c.seconds;
  }
}

TEST(ClockTest, UtcRefusesYearsBeyondTheCalendarRecord) {
  EXPECT_FALSE(to_utc(std::numeric_limits<std::int64_t>::max()));
  EXPECT_FALSE(to_utc(std::numeric_limits<std::int64_t>::min()));
  // The last second whose year still fits: year 2147483647 + 1900.
  EXPECT_TRUE(to_utc(67768036191676799));
  EXPECT_FALSE(to_utc(67768036191676800));
}

#ifndef _WIN32
// The C library's calendar agrees at every day of four centuries around 1970, at times that
// fall on either side of midnight.
TEST(ClockTest, UtcAgreesWithTheCLibrary) {
  for (std::int64_t day = -146097; day <= 146097; day += 1) {
    for (std::int64_t second : {0, 43200 + 17, 86399}) {
      std::int64_t seconds = day * 86400 + second;
      std::time_t time = static_cast<std::time_t>(seconds);
      std::tm expected{};
      ASSERT_NE(gmtime_r(&time, &expected), nullptr);
      auto actual = to_utc(seconds);
      ASSERT_TRUE(actual);
      ASSERT_EQ(actual->tm_year, expected.tm_year) << seconds;
      ASSERT_EQ(actual->tm_mon, expected.tm_mon) << seconds;
      ASSERT_EQ(actual->tm_mday, expected.tm_mday) << seconds;
      ASSERT_EQ(actual->tm_yday, expected.tm_yday) << seconds;
      ASSERT_EQ(actual->tm_wday, expected.tm_wday) << seconds;
      ASSERT_EQ(actual->tm_hour * 3600 + actual->tm_min * 60 + actual->tm_sec, second) << seconds;
    }
  }
}
#endif

}  // namespace
}  // namespace splyx::platform
