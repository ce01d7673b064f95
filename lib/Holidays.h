// Holidays: the fixed table of Japanese public holidays from 1873 on, and the
// holiday object that holds the user's own holidays from the manual holiday
// file "Holiday.kvd" beside the executable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Holidays {

// One row of HolidayTable. Both ends of the period are inclusive; 9999-12-31
// means the row has no end.
struct RHoliday {
  std::string_view Name;
  std::int32_t Month;
  std::int32_t Day;  // 0 when Rule gives the day
  std::int32_t FromYear;
  std::int32_t FromMonth;
  std::int32_t FromDay;
  std::int32_t ToYear;
  std::int32_t ToMonth;
  std::int32_t ToDay;
  // 0: the holiday falls on Month/Day; 1 to 6: the rule of that number finds
  // the day in Month.
  std::int32_t Rule;
};

// 46 rows, names in code page 932. Rows 0 and 1 carry only a name.
extern constinit std::array<RHoliday, 46> HolidayTable;

// One line of the manual holiday file. No range check: month 0 or 13 and day
// 0 or 45 stand as written.
struct RManualHoliday {
  std::int32_t Year = 0;   // 9999 when the field is no integer
  std::uint8_t Month = 0;  // low eight bits; 99 when no integer
  std::uint8_t Day = 0;    // low eight bits; 99 when no integer
  std::string Name;        // bytes 12 to the end of the line, may be empty
};

class THoliday {
 public:
  // Loads the manual holiday file when a regular file of that name is beside
  // the executable; anything else there (a folder, say) counts as no file.
  // Throws std::runtime_error naming the file and the reason when the file
  // cannot be opened or read.
  THoliday();

  std::vector<std::array<std::byte, 1488>> SpareBlocks;  // stays empty
  std::array<std::byte, 8> SpareData{};                  // stays zero
  // One record per line of the file, blank lines included, in file order.
  std::vector<RManualHoliday> ManualHolidays;
  std::vector<RManualHoliday> SpareHolidays;  // stays empty
};

// Null before start-up and after shutdown.
extern constinit std::unique_ptr<THoliday> Holiday;

// The manual holiday file's path: the executable's folder and
// "Holiday.kvd". Empty when the executable's path is unknown.
std::filesystem::path ManualHolidayPath();

// Integer of `text`, or `default_value` when the text is none: blanks (the
// space byte), then an optional sign, then decimal digits or hexadecimal
// digits behind "$", "x", "X", "0x" or "0X", and nothing after. Values beyond
// 32 bits give the default too.
std::int32_t StrToIntDef(std::string_view text, std::int32_t default_value);

// The record of one line, by byte columns: year 1-4, month 6-7, day 9-10,
// name from 12. A field cut short by the line's end is taken from the bytes
// present.
RManualHoliday ParseManualHoliday(std::string_view line);

// Start-up: creates Holiday, which reads the manual holiday file.
void Initialize();

// Shutdown: destroys Holiday and releases the names of HolidayTable.
void Finalize();

}  // namespace Holidays
