/*
 * Turns calendar dates into running day numbers by integer arithmetic alone and derives weekdays
 * from them. InitToday reads the clock once and computes the other two globals from that one date,
 * so the three agree even around midnight.
 */
#include "DayNumbers.h"

#include "System.h"

namespace DayNumbers {

using namespace std::string_view_literals;

constinit RDate TodayDate;
constinit std::int32_t TodayWeekDay = 0;
constinit std::int32_t TodayDayNumber = 0;

constinit std::array<std::string_view, 3> DatePartNames = {
    "\x94\x4E"sv,  // 年
    "\x8C\x8E"sv,  // 月
    "\x93\xFA"sv,  // 日
};

std::int32_t DayNumber(const RDate& date) {
  const auto in_range = [](std::int32_t v) { return v >= 1 && v <= 10000; };
  if (!in_range(date.Year) || !in_range(date.Month) || !in_range(date.Day)) return 0;
  // January and February count as months 13 and 14 of the year before.
  std::int32_t y = date.Year;
  std::int32_t m = date.Month;
  if (m <= 2) {
    m += 12;
    y -= 1;
  }
  // Every operand is non-negative and every product below 2^31 here.
  const std::int32_t n = 36525 * y / 100 + 3059 * (m - 2) / 100 + date.Day;
  const std::int32_t k = y * 10000 + m * 100 + date.Day;
  if (k > 15821004) return n + y / 400 - y / 100 - 678912;
  return n - 678914;
}

// The offset keeps the dividend positive for the negative day numbers before 1858, so the
// remainder stays within 0 to 6.
std::int32_t WeekDay(const RDate& date) { return (DayNumber(date) + 2400002) % 7; }

RDate GetToday() {
  const platform::LocalDate today = platform::Today();
  return {today.year, today.month, today.day};
}

void InitToday() {
  TodayDate = GetToday();
  TodayWeekDay = WeekDay(TodayDate);
  TodayDayNumber = DayNumber(TodayDate);
}

void Initialize() { InitToday(); }

void Finalize() { DatePartNames.fill({}); }

}  // namespace DayNumbers
