/*
 * Checks the date arithmetic against a table of known day numbers, then the unit's globals for
 * today's date and for the date part names. The conversions depend on nothing but the date passed
 * in, while Initialize takes the date from the platform clock and stores it with its week day and
 * day number. The tests that run Initialize or Finalize change those globals and therefore save
 * them first.
 */
#include "DayNumbers.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "System.h"
#include "TestSupport.h"

namespace {

using DayNumbers::RDate;
using testing_support::Cp932;
using testing_support::Restore;

TEST(DayNumbers, DayNumberAndWeekDay) {
  const struct {
    RDate date;
    // Week days count from 0 for Sunday and equal (day_number + 3) mod 7 with a remainder that is
    // never negative: 51544 + 3 leaves 6, and -100841 + 3 leaves 4, where the % of C++ would give
    // -3.
    std::int32_t day_number, week_day;
  } cases[] = {
      {{1858, 11, 17}, 0, 3},
      {{2000, 1, 1}, 51544, 6},
      {{1970, 1, 1}, 40587, 4},
      {{2024, 2, 29}, 60369, 4},
      // Julian up to 4 October 1582, Gregorian from the 5th: the ten dropped
      // days overlap the days before them.
      {{1582, 10, 4}, -100841, 4},
      {{1582, 10, 15}, -100840, 5},
      {{1582, 10, 5}, -100850, 2},
      {{1582, 10, 14}, -100841, 4},
      // The limits.
      {{1, 1, 1}, -678577, 6},
      {{10000, 12, 31}, 2973849, 0},
      {{10000, 10000, 10000}, 3289351, 5},
      // No check beyond the limits: the formula counts on.
      {{1700, 2, 28}, -57970, 0},
      {{1700, 2, 29}, -57969, 1},
      {{1700, 3, 1}, -57969, 1},
      {{2000, 2, 30}, 51604, 3},
      {{2023, 13, 1}, 60310, 1},
      {{2024, 1, 1}, 60310, 1},
      // Out of range: day 0, which is a Wednesday.
      {{0, 1, 1}, 0, 3},
      {{2000, 0, 1}, 0, 3},
      {{2000, 1, 0}, 0, 3},
      {{-1, 1, 1}, 0, 3},
      {{2000, -5, 1}, 0, 3},
      {{10001, 1, 1}, 0, 3},
      {{2000, 10001, 1}, 0, 3},
      {{2000, 1, 10001}, 0, 3},
      {{INT32_MIN, INT32_MAX, 1}, 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.date.Year << "-" << c.date.Month << "-" << c.date.Day);
    EXPECT_EQ(DayNumbers::DayNumber(c.date), c.day_number);
    EXPECT_EQ(DayNumbers::WeekDay(c.date), c.week_day);
  }
}

TEST(DayNumbers, InitTodayStoresTheClocksDate) {
  Restore date(DayNumbers::TodayDate);
  Restore week_day(DayNumbers::TodayWeekDay);
  Restore day_number(DayNumbers::TodayDayNumber);
  platform::SetClockForTesting([] { return platform::LocalDate{2024, 2, 29}; });
  DayNumbers::Initialize();
  // The stored values are checked after the fixed clock is gone, which shows that they are copies.
  // Left in place, the fixed clock would also answer GetTodayReadsTheSystemClock.
  platform::SetClockForTesting({});

  EXPECT_EQ(DayNumbers::TodayDate.Year, 2024);
  EXPECT_EQ(DayNumbers::TodayDate.Month, 2);
  EXPECT_EQ(DayNumbers::TodayDate.Day, 29);
  EXPECT_EQ(DayNumbers::TodayWeekDay, 4);
  EXPECT_EQ(DayNumbers::TodayDayNumber, 60369);
}

TEST(DayNumbers, GetTodayReadsTheSystemClock) {
  const RDate today = DayNumbers::GetToday();
  // The real date changes from run to run, so just its ranges can be checked.
  EXPECT_GE(today.Year, 2000);
  EXPECT_GE(today.Month, 1);
  EXPECT_LE(today.Month, 12);
  EXPECT_GE(today.Day, 1);
  EXPECT_LE(today.Day, 31);
}

TEST(DayNumbers, DatePartNames) {
  EXPECT_EQ(DayNumbers::DatePartNames[0], "\x94\x4E");
  EXPECT_EQ(DayNumbers::DatePartNames[0], Cp932("年"));
  EXPECT_EQ(DayNumbers::DatePartNames[1], Cp932("月"));
  EXPECT_EQ(DayNumbers::DatePartNames[2], Cp932("日"));
}

TEST(DayNumbers, FinalizeReleasesDatePartNames) {
  Restore names(DayNumbers::DatePartNames);
  DayNumbers::Finalize();
  for (std::string_view name : DayNumbers::DatePartNames) EXPECT_TRUE(name.empty());
}

}  // namespace
