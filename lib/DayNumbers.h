// Day-number unit: dates as running day numbers (the Modified Julian Day,
// day 0 being 17 November 1858), weekdays, and today's date.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace DayNumbers {

struct RDate {
  std::int32_t Year = 0;
  std::int32_t Month = 0;
  std::int32_t Day = 0;
};

// The day number of `date`; 0 when a component is below 1 or above 10000.
// Nothing else is checked: month 13 or 30 February count on by the formula.
// Up to 4 October 1582 the date is Julian, from 5 October 1582 Gregorian, so
// the ten dropped days of October 1582 overlap the days before them.
std::int32_t DayNumber(const RDate& date);

// Weekday of `date`, 0 for Sunday to 6 for Saturday; 3 for an out-of-range
// date (the weekday of day 0).
std::int32_t WeekDay(const RDate& date);

// Today's local date from the clock.
RDate GetToday();

// Stores today's date, weekday and day number in the globals below.
void InitToday();

// Set once at start-up; a run past midnight keeps the start-up date.
extern constinit RDate TodayDate;
extern constinit std::int32_t TodayWeekDay;
extern constinit std::int32_t TodayDayNumber;

// "年", "月", "日" in code page 932.
extern constinit std::array<std::string_view, 3> DatePartNames;

// Start-up: InitToday.
void Initialize();

// Shutdown: releases the words of DatePartNames, leaving them empty.
void Finalize();

}  // namespace DayNumbers
