// Strs: the library's fixed text tables (code page 932 bytes) and the flags
// beside them, released at shutdown. The byte-string routines are in
// ShiftJis.h.
#pragma once

#include <array>
#include <string_view>

#include "KvTypes.h"

namespace Strs {

// Fixed text tables, code page 932 bytes from load. Nothing in the program
// reads them; shutdown releases them.

// The mark character of each emphasis style, position by position with
// EmphasisNotes; the two line styles have none.
extern constinit std::array<std::string_view, 10> EmphasisMarks;
// Closing part of each emphasis annotation of the plain-text markup.
extern constinit std::array<std::string_view, 10> EmphasisNotes;
extern constinit std::string_view BlankText;
// Position k holds the digit k.
extern constinit std::array<std::string_view, 10> FullWidthDigits;
extern constinit std::array<std::string_view, 10> KanjiDigits;
// Position k holds the kanji digit k + 2.
extern constinit std::array<std::string_view, 8> KanjiFactors;
// Position k holds the word for 10 to the power k; position 0 is empty.
extern constinit std::array<std::string_view, 4> KanjiPlaceUnits;
// Position k holds the word for 10 to the power 4k; position 0 is empty.
extern constinit std::array<std::string_view, 18> KanjiGroupUnits;
extern constinit std::array<std::string_view, 3> UrlPrefixes;
// Separate tables with the entries of FullWidthDigits and KanjiDigits.
extern constinit std::array<std::string_view, 10> FullWidthDigits2;
extern constinit std::array<std::string_view, 10> KanjiDigits2;

// Empty at load.
extern constinit KvTypes::TBooleans StrFlags;

// Shutdown: empties StrFlags and releases every table entry and BlankText.
void Finalize();

}  // namespace Strs
