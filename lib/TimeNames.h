// Time-name unit: the morning and afternoon words and a pair of dash marks,
// as code page 932 bytes fixed at load.
#pragma once

#include <array>
#include <string_view>

namespace TimeNames {

// Index 0 is the morning word, index 1 the afternoon word.
extern constinit std::array<std::string_view, 2> AmPmEnglish;
extern constinit std::array<std::string_view, 2> AmPmJapanese;
extern constinit std::array<std::string_view, 2> DashMarks;
// Separate tables with the same words as AmPmEnglish and AmPmJapanese.
extern constinit std::array<std::string_view, 2> AmPmEnglish2;
extern constinit std::array<std::string_view, 2> AmPmJapanese2;

// Shutdown: releases every entry of the five tables, leaving them empty.
void Finalize();

}  // namespace TimeNames
