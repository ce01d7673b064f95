/*
 * Holds tables of code page 932 text, spelled as byte escapes so that the encoding of this source
 * cannot alter them. The entries are views of string literals, set at compile time, so they can be
 * read before any dynamic initialization runs. The tables themselves are writable, because
 * Finalize blanks their entries in place; whatever reads them has to run before that.
 */
#include "Strs.h"

#include <cstddef>
#include <span>

namespace Strs {

using namespace std::string_view_literals;

// A mark does not identify its style: positions 5 and 6 share one, and so do 0 and 7. Only the
// position ties a mark to its note.
constinit std::array<std::string_view, 10> EmphasisMarks = {
    "\x81\x41"sv,  // 、
    "\x81\x9B"sv,  // ○
    "\x81\x9C"sv,  // ●
    "\x81\xA3"sv,  // ▲
    "\x81\xA2"sv,  // △
    "\x81\x9D"sv,  // ◎
    "\x81\x9D"sv,  // ◎
    "\x81\x41"sv,  // 、
    ""sv,          // (empty)
    ""sv,          // (empty)
};

// Each note starts with the closing quotation bracket and ends with the closing annotation
// bracket. Reordering this table means reordering EmphasisMarks as well.
constinit std::array<std::string_view, 10> EmphasisNotes = {
    "\x81\x76\x82\xC9\x96\x54\x93\x5F\x81\x6E"sv,                          // 」に傍点］
    "\x81\x76\x82\xC9\x94\x92\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,          // 」に白丸傍点］
    "\x81\x76\x82\xC9\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,                  // 」に丸傍点］
    "\x81\x76\x82\xC9\x8D\x95\x8E\x4F\x8A\x70\x96\x54\x93\x5F\x81\x6E"sv,  // 」に黒三角傍点］
    "\x81\x76\x82\xC9\x94\x92\x8E\x4F\x8A\x70\x96\x54\x93\x5F\x81\x6E"sv,  // 」に白三角傍点］
    "\x81\x76\x82\xC9\x93\xF1\x8F\x64\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,  // 」に二重丸傍点］
    "\x81\x76\x82\xC9\x8E\xD6\x82\xCC\x96\xDA\x96\x54\x93\x5F\x81\x6E"sv,  // 」に蛇の目傍点］
    "\x81\x76\x82\xC9\x94\x92\x83\x53\x83\x7D\x96\x54\x93\x5F\x81\x6E"sv,  // 」に白ゴマ傍点］
    "\x81\x76\x82\xC9\x96\x54\x90\xFC\x81\x6E"sv,                          // 」に傍線］
    "\x81\x76\x82\xC9\x93\xF1\x8F\x64\x96\x54\x90\xFC\x81\x6E"sv,          // 」に二重傍線］
};

constinit std::string_view BlankText;

// The digit tables stand twice in the program; each pair is made from one
// source.
constexpr std::array<std::string_view, 10> kFullWidthDigits = {
    "\x82\x4F"sv,  // ０
    "\x82\x50"sv,  // １
    "\x82\x51"sv,  // ２
    "\x82\x52"sv,  // ３
    "\x82\x53"sv,  // ４
    "\x82\x54"sv,  // ５
    "\x82\x55"sv,  // ６
    "\x82\x56"sv,  // ７
    "\x82\x57"sv,  // ８
    "\x82\x58"sv,  // ９
};

// A second byte can fall in the ASCII range: the zero here ends in 5A, the letter Z. Searching
// such text byte by byte can therefore match inside a character, which ShiftJis::FindText avoids.
constexpr std::array<std::string_view, 10> kKanjiDigits = {
    "\x81\x5A"sv,  // 〇
    "\x88\xEA"sv,  // 一
    "\x93\xF1"sv,  // 二
    "\x8E\x4F"sv,  // 三
    "\x8E\x6C"sv,  // 四
    "\x8C\xDC"sv,  // 五
    "\x98\x5A"sv,  // 六
    "\x8E\xB5"sv,  // 七
    "\x94\xAA"sv,  // 八
    "\x8B\xE3"sv,  // 九
};

// A copy of the constant source, so blanking this table leaves the source and the second table as
// they are.
constinit std::array<std::string_view, 10> FullWidthDigits = kFullWidthDigits;

constinit std::array<std::string_view, 10> KanjiDigits = kKanjiDigits;

// The factors are the digits from two on.
constexpr std::array<std::string_view, 8> FromTwo(const std::array<std::string_view, 10>& digits) {
  // Position 0 takes digits[2] and position 7 takes digits[9], the last of the ten, so k + 2 stays
  // in range.
  std::array<std::string_view, 8> factors{};
  for (std::size_t k = 0; k < factors.size(); ++k) factors[k] = digits[k + 2];
  return factors;
}

constinit std::array<std::string_view, 8> KanjiFactors = FromTwo(kKanjiDigits);

// The four places form one group; 10 to the power 4 is position 1 of KanjiGroupUnits.
constinit std::array<std::string_view, 4> KanjiPlaceUnits = {
    ""sv,          // (empty)
    "\x8F\x5C"sv,  // 十
    "\x95\x53"sv,  // 百
    "\x90\xE7"sv,  // 千
};

// Position 2 stands for 10 to the power 8 and position 17 for 10 to the power 68. Entries differ
// in length, from one character of 2 bytes to four characters of 8, so take the size from the
// view.
constinit std::array<std::string_view, 18> KanjiGroupUnits = {
    ""sv,                                  // (empty)
    "\x96\x9C"sv,                          // 万
    "\x89\xAD"sv,                          // 億
    "\x92\x9B"sv,                          // 兆
    "\x8B\x9E"sv,                          // 京
    "\x9A\xB4"sv,                          // 垓
    "\x9E\x60"sv,                          // 杼
    "\x8F\xF5"sv,                          // 穣
    "\x8D\x61"sv,                          // 溝
    "\x8A\xC0"sv,                          // 澗
    "\x90\xB3"sv,                          // 正
    "\x8D\xDA"sv,                          // 載
    "\x8B\xC9"sv,                          // 極
    "\x8D\x50\x89\xCD\x8D\xB9"sv,          // 恒河沙
    "\x88\xA2\x91\x6D\x8B\x5F"sv,          // 阿僧祇
    "\x93\xDF\x97\x52\x91\xBC"sv,          // 那由他
    "\x95\x73\x89\xC2\x8E\x76\x8B\x63"sv,  // 不可思議
    "\x96\xB3\x97\xCA\x91\xE5\x90\x94"sv,  // 無量大数
};

// No entry is the beginning of another, so the order of comparison does not matter.
constinit std::array<std::string_view, 3> UrlPrefixes = {
    "http://"sv,
    "https://"sv,
    "file://"sv,
};

constinit std::array<std::string_view, 10> FullWidthDigits2 = kFullWidthDigits;

constinit std::array<std::string_view, 10> KanjiDigits2 = kKanjiDigits;

constinit KvTypes::TBooleans StrFlags;

void Finalize() {
  KvTypes::TBooleans().swap(StrFlags);
  BlankText = {};
  // The spans refer to the tables without copying them, which lets one loop clear arrays of
  // different lengths. A new table must be added to this list to be cleared.
  const std::span<std::string_view> tables[] = {
      EmphasisMarks,   EmphasisNotes,   FullWidthDigits, KanjiDigits,      KanjiFactors,
      KanjiPlaceUnits, KanjiGroupUnits, UrlPrefixes,     FullWidthDigits2, KanjiDigits2,
  };
  for (std::span<std::string_view> table : tables) {
    // The literals have static storage, so nothing is freed here; each view just becomes empty,
    // and the tables keep their lengths.
    for (std::string_view& entry : table) entry = {};
  }
}

}  // namespace Strs
