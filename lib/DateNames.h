// Date-name unit: era, month and weekday names, the leap-month mark, the
// six-day cycle, the solar terms, the branches, the star signs and the
// wedding anniversaries, as code page 932 bytes fixed at load. Entries keep
// their old character forms, repeats and empty strings.
#pragma once

#include <array>
#include <string_view>

namespace DateNames {

// Chronological; "明治" stands at 38 and again at 39.
extern constinit std::array<std::string_view, 43> EraNames;
// Month m has its traditional name at m - 1, its reading at m + 11 and its
// English name at m + 23.
extern constinit std::array<std::string_view, 36> MonthNames;
// Indexed by weekday number, 0 for Sunday.
extern constinit std::array<std::string_view, 7> WeekDayNames;
extern constinit std::array<std::string_view, 7> WeekDayNamesEnglish;
// Index 0 is the empty string.
extern constinit std::array<std::string_view, 2> LeapMonthMarks;
extern constinit std::array<std::string_view, 6> RokuyoNames;
// Beginning with the first term of January.
extern constinit std::array<std::string_view, 24> SolarTermNames;
// Beginning with "亥", not "子".
extern constinit std::array<std::string_view, 12> BranchNames;
extern constinit std::array<std::string_view, 12> BranchReadings;
// Beginning with Capricorn.
extern constinit std::array<std::string_view, 12> StarSignNames;
// First to fifteenth year.
extern constinit std::array<std::string_view, 15> AnniversaryNames;
extern constinit std::array<std::string_view, 9> LaterAnniversaryNames;

// Shutdown: releases every entry of the twelve tables, leaving them empty.
void Finalize();

}  // namespace DateNames
