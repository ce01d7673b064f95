/*
 * Keeps a fixed table of holidays and reads the user's own from a file at start-up. Initialize
 * builds the THoliday object, whose constructor locates the file, reads its lines and has
 * ParseManualHoliday cut each into a record, with StrToIntDef reading the numbers. A malformed
 * field becomes a default value instead of an error, so a badly written line still yields a
 * record, while a file that cannot be read ends start-up with an exception. The table and the
 * records stay separate here, and the rule numbers are only stored.
 */
#include "Holidays.h"

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#include "System.h"
#include "TextLines.h"

namespace Holidays {

using namespace std::string_view_literals;

// A holiday whose date or name changed has one row per period: row 23 puts it on 15 January up to
// the end of 1999, and row 24 goes on from 1 January 2000 with Day 0 and rule 3. The period limits
// the dates on which a row holds, so row 25, valid from 9 December 1966, first falls on 11
// February 1967. Keep the array size equal to the number of rows: missing rows would be filled
// with zeros and empty names without a compile error.
constinit std::array<RHoliday, 46> HolidayTable = {{
    // 0: 振替休日
    {"\x90\x55\x91\xD6\x8B\x78\x93\xFA"sv, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // 1: 国民の休日
    {"\x8D\x91\x96\xAF\x82\xCC\x8B\x78\x93\xFA"sv, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    // 2: 四方拝
    {"\x8E\x6C\x95\xFB\x94\x71"sv, 1, 1, 1878, 6, 1, 1948, 7, 19, 0},
    // 3: 元始祭
    {"\x8C\xB3\x8E\x6E\x8D\xD5"sv, 1, 3, 1873, 10, 14, 1948, 7, 19, 0},
    // 4: 新年宴会
    {"\x90\x56\x94\x4E\x89\x83\x89\xEF"sv, 1, 5, 1873, 10, 14, 1948, 7, 19, 0},
    // 5: 神武天皇祭
    {"\x90\x5F\x95\x90\x93\x56\x8D\x63\x8D\xD5"sv, 1, 29, 1873, 1, 29, 1873, 10, 13, 0},
    // 6: 孝明天皇祭
    {"\x8D\x46\x96\xBE\x93\x56\x8D\x63\x8D\xD5"sv, 1, 30, 1873, 10, 14, 1912, 7, 29, 0},
    // 7: 紀元節
    {"\x8B\x49\x8C\xB3\x90\xDF"sv, 2, 11, 1873, 10, 14, 1948, 7, 19, 0},
    // 8: 春季皇霊祭
    {"\x8F\x74\x8B\x47\x8D\x63\x97\xEC\x8D\xD5"sv, 3, 0, 1878, 6, 1, 1948, 7, 19, 1},
    // 9: 神武天皇祭
    {"\x90\x5F\x95\x90\x93\x56\x8D\x63\x8D\xD5"sv, 4, 3, 1873, 10, 14, 1948, 7, 19, 0},
    // 10: 天長節
    {"\x93\x56\x92\xB7\x90\xDF"sv, 4, 29, 1927, 4, 29, 1948, 7, 18, 0},
    // 11: 天皇誕生日
    {"\x93\x56\x8D\x63\x92\x61\x90\xB6\x93\xFA"sv, 4, 29, 1948, 7, 19, 1989, 2, 16, 0},
    // 12: 明治天皇祭
    {"\x96\xBE\x8E\xA1\x93\x56\x8D\x63\x8D\xD5"sv, 7, 30, 1912, 7, 30, 1926, 12, 24, 0},
    // 13: 天長節
    {"\x93\x56\x92\xB7\x90\xDF"sv, 8, 31, 1912, 7, 30, 1913, 10, 30, 0},
    // 14: 神嘗祭
    {"\x90\x5F\x8F\xA6\x8D\xD5"sv, 9, 17, 1873, 10, 14, 1879, 7, 4, 0},
    // 15: 秋期皇霊祭
    {"\x8F\x48\x8A\xFA\x8D\x63\x97\xEC\x8D\xD5"sv, 9, 0, 1878, 6, 1, 1948, 7, 19, 2},
    // 16: 神嘗祭
    {"\x90\x5F\x8F\xA6\x8D\xD5"sv, 10, 17, 1879, 7, 5, 1948, 7, 19, 0},
    // 17: 天長節
    {"\x93\x56\x92\xB7\x90\xDF"sv, 10, 31, 1913, 10, 31, 1927, 4, 28, 0},
    // 18: 新嘗祭
    {"\x90\x56\x8F\xA6\x8D\xD5"sv, 11, 23, 1873, 10, 14, 1948, 7, 19, 0},
    // 19: 天長節
    {"\x93\x56\x92\xB7\x90\xDF"sv, 11, 3, 1873, 1, 4, 1912, 7, 29, 0},
    // 20: 明治節
    {"\x96\xBE\x8E\xA1\x90\xDF"sv, 11, 3, 1927, 10, 1, 1948, 7, 19, 0},
    // 21: 大正天皇祭
    {"\x91\xE5\x90\xB3\x93\x56\x8D\x63\x8D\xD5"sv, 12, 25, 1926, 12, 25, 1948, 7, 19, 0},
    // 22: 元日
    {"\x8C\xB3\x93\xFA"sv, 1, 1, 1948, 7, 20, 9999, 12, 31, 0},
    // 23: 成人の日
    {"\x90\xAC\x90\x6C\x82\xCC\x93\xFA"sv, 1, 15, 1948, 7, 20, 1999, 12, 31, 0},
    // 24: 成人の日
    {"\x90\xAC\x90\x6C\x82\xCC\x93\xFA"sv, 1, 0, 2000, 1, 1, 9999, 12, 31, 3},
    // 25: 建国記念の日
    {"\x8C\x9A\x8D\x91\x8B\x4C\x94\x4F\x82\xCC\x93\xFA"sv, 2, 11, 1966, 12, 9, 9999, 12, 31, 0},
    // 26: 春分の日
    {"\x8F\x74\x95\xAA\x82\xCC\x93\xFA"sv, 3, 0, 1948, 7, 20, 9999, 12, 31, 1},
    // 27: みどりの日
    {"\x82\xDD\x82\xC7\x82\xE8\x82\xCC\x93\xFA"sv, 4, 29, 1989, 2, 17, 2006, 12, 31, 0},
    // 28: 昭和の日
    {"\x8F\xBA\x98\x61\x82\xCC\x93\xFA"sv, 4, 29, 2007, 1, 1, 9999, 12, 31, 0},
    // 29: 憲法記念日
    {"\x8C\x9B\x96\x40\x8B\x4C\x94\x4F\x93\xFA"sv, 5, 3, 1948, 7, 20, 9999, 12, 31, 0},
    // 30: みどりの日
    {"\x82\xDD\x82\xC7\x82\xE8\x82\xCC\x93\xFA"sv, 5, 4, 2007, 1, 1, 9999, 12, 31, 0},
    // 31: こどもの日
    {"\x82\xB1\x82\xC7\x82\xE0\x82\xCC\x93\xFA"sv, 5, 5, 1948, 7, 20, 9999, 12, 31, 0},
    // 32: 海の日
    {"\x8A\x43\x82\xCC\x93\xFA"sv, 7, 20, 1996, 7, 20, 2002, 12, 31, 0},
    // 33: 海の日
    {"\x8A\x43\x82\xCC\x93\xFA"sv, 7, 0, 2003, 1, 1, 9999, 12, 31, 5},
    // 34: 敬老の日
    {"\x8C\x68\x98\x56\x82\xCC\x93\xFA"sv, 9, 15, 1966, 6, 25, 2002, 12, 31, 0},
    // 35: 敬老の日
    {"\x8C\x68\x98\x56\x82\xCC\x93\xFA"sv, 9, 0, 2003, 1, 1, 9999, 12, 31, 6},
    // 36: 秋分の日
    {"\x8F\x48\x95\xAA\x82\xCC\x93\xFA"sv, 9, 0, 1948, 7, 20, 9999, 12, 31, 2},
    // 37: 体育の日
    {"\x91\xCC\x88\xE7\x82\xCC\x93\xFA"sv, 10, 10, 1966, 6, 25, 1999, 12, 31, 0},
    // 38: 体育の日
    {"\x91\xCC\x88\xE7\x82\xCC\x93\xFA"sv, 10, 0, 2000, 1, 1, 9999, 12, 31, 4},
    // 39: 文化の日
    {"\x95\xB6\x89\xBB\x82\xCC\x93\xFA"sv, 11, 3, 1948, 7, 20, 9999, 12, 31, 0},
    // 40: 勤労感謝の日
    {"\x8B\xCE\x98\x4A\x8A\xB4\x8E\xD3\x82\xCC\x93\xFA"sv, 11, 23, 1948, 7, 20, 9999, 12, 31, 0},
    // 41: 天皇誕生日
    {"\x93\x56\x8D\x63\x92\x61\x90\xB6\x93\xFA"sv, 12, 23, 1989, 2, 17, 9999, 12, 31, 0},
    // 42: 結婚の儀
    {"\x8C\x8B\x8D\xA5\x82\xCC\x8B\x56"sv, 4, 10, 1959, 4, 10, 1959, 4, 10, 0},
    // 43: 大喪の礼
    {"\x91\xE5\x91\x72\x82\xCC\x97\xE7"sv, 2, 24, 1989, 2, 24, 1989, 2, 24, 0},
    // 44: 即位礼正殿の儀
    {"\x91\xA6\x88\xCA\x97\xE7\x90\xB3\x93\x61\x82\xCC\x8B\x56"sv, 11, 12, 1990, 11, 12, 1990, 11,
     12, 0},
    // 45: 結婚の儀
    {"\x8C\x8B\x8D\xA5\x82\xCC\x8B\x56"sv, 6, 9, 1993, 6, 9, 1993, 6, 9, 0},
}};

constinit std::unique_ptr<THoliday> Holiday;

namespace {

// Gives -1 for a character that is no digit in `base`. Letters are valued first and checked
// against the base at the end, so "a" is 10 in base 16 but refused in base 10.
int DigitValue(char c, int base) {
  int value;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  } else {
    return -1;
  }
  return value < base ? value : -1;
}

}  // namespace

std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value) {
  // Only leading spaces are skipped; " 5" is 5, but "5 " gives the default because the space after
  // the digit is no digit.
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return default_value;
  bool negative = false;
  // The sign comes before the prefix, so "-$10" is -16.
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  int base = 10;
  // After a lone sign `i` equals the size, which substr accepts, returning an empty view; the text
  // then fails the length check below.
  if (text.substr(i, 1) == "$" || text.substr(i, 1) == "x" || text.substr(i, 1) == "X") {
    base = 16;
    i += 1;
  } else if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X") {
    base = 16;
    i += 2;
  }
  // A sign or prefix without digits, such as "+" or "0x", is no number.
  if (i >= text.size()) return default_value;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], base);
    if (digit < 0) return default_value;
    value = value * base + digit;
    // Checking after each digit keeps the 64-bit value from overflowing on long input. 2^31 itself
    // must pass here, since "-2147483648" is valid; without the minus sign it is refused below.
    // "$FFFFFFFF" gives the default, not -1.
    if (value > std::int64_t{1} << 31) return default_value;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return default_value;
  return static_cast<std::int32_t>(value);
}

// "2024/05/03 Trip" gives 2024, 5, 3 and "Trip". The bytes between the columns are not examined,
// so other separators work as well, but numbers need their leading zeros: in "2024/5/3" the month
// field is "5/", which gives 99.
RManualHoliday ParseManualHoliday(std::string_view line) {
  const auto field = [line](std::size_t from, std::size_t length) {
    // substr throws when its start lies beyond the end, so short lines need this test. A blank
    // line becomes year 9999, month 99, day 99 and an empty name.
    return from < line.size() ? line.substr(from, length) : std::string_view();
  };
  RManualHoliday holiday;
  holiday.Year = StrToIntDef(field(0, 4), 9999);
  // Only the low eight bits are kept: a month of -1 is stored as 255.
  holiday.Month = static_cast<std::uint8_t>(StrToIntDef(field(5, 2), 99));
  // Two characters give at most 99, so the cut to eight bits alters only negative values: "-9"
  // becomes 247. A day written as 99 looks the same as an unreadable one.
  holiday.Day = static_cast<std::uint8_t>(StrToIntDef(field(8, 2), 99));
  // Copied because `line` is only a view, and the record may outlive the text it was cut from.
  holiday.Name = std::string(field(11, std::string_view::npos));
  return holiday;
}

std::filesystem::path ManualHolidayPath() {
  // Without the executable's folder the name alone would be looked up in the
  // current folder, which is not the program's.
  const std::filesystem::path executable = platform::ExecutablePath();
  if (executable.empty()) return {};
  return executable.parent_path() / "Holiday.kvd";
}

THoliday::THoliday() {
  const std::filesystem::path file = ManualHolidayPath();
  if (file.empty()) return;
  // Only a regular file counts: reading a pipe or a device could block or
  // never end.
  std::error_code ec;
  // With the error code passed in, a missing file or a failed query gives false instead of
  // throwing, and the list stays empty. Links are followed, so a link to a regular file counts.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  // Nothing is ever written from this file, so no data can be lost: its text
  // simply ends at the first NUL byte. A file that cannot be read still
  // stops start-up.
  for (const std::string& line : TextLines::ReadLines(file, TextLines::NulRule::kEndsText)) {
    ManualHolidays.push_back(ParseManualHoliday(line));
  }
}

// The object is complete before the pointer is assigned; if the constructor throws, Holiday keeps
// its former value.
void Initialize() { Holiday = std::make_unique<THoliday>(); }

void Finalize() {
  Holiday.reset();
  // The names are views of literals, so no memory is freed. Dates and rules stay in the table, and
  // Initialize does not restore the names.
  for (RHoliday& row : HolidayTable) row.Name = {};
}

}  // namespace Holidays
