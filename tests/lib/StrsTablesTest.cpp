/*
 * Checks the contents of the Strs text tables and what Strs::Finalize leaves of them. One test
 * states the tables as readable UTF-8, which ExpectTable converts to code page 932 before
 * comparing; a second compares selected entries with bytes written out by hand, so it does not
 * lean on that conversion. The tables are globals shared by the whole test program, so the test
 * that runs Finalize first saves each one in a Restore object, and the other tests find them
 * filled whatever the order.
 */
#include <gtest/gtest.h>

#include <span>

#include "Strs.h"
#include "TestSupport.h"

namespace {

using testing_support::ExpectTable;
using testing_support::Restore;

TEST(StrsTables, Tables) {
  // The index pairs this table with EmphasisNotes below: entries 8 and 9, the two underline notes,
  // have no mark and stay empty. Marks repeat, as in 5 and 6, so a mark alone does not identify
  // its note.
  ExpectTable(Strs::EmphasisMarks, {"、", "○", "●", "▲", "△", "◎", "◎", "、", "", ""});
  ExpectTable(
      Strs::EmphasisNotes,
      {"」に傍点］", "」に白丸傍点］", "」に丸傍点］", "」に黒三角傍点］", "」に白三角傍点］",
       "」に二重丸傍点］", "」に蛇の目傍点］", "」に白ゴマ傍点］", "」に傍線］", "」に二重傍線］"});
  EXPECT_TRUE(Strs::BlankText.empty());
  ExpectTable(Strs::FullWidthDigits, {"０", "１", "２", "３", "４", "５", "６", "７", "８", "９"});
  ExpectTable(Strs::KanjiDigits, {"〇", "一", "二", "三", "四", "五", "六", "七", "八", "九"});
  // Starts at two, so entry i is the digit i + 2, unlike KanjiDigits, where index and digit agree.
  ExpectTable(Strs::KanjiFactors, {"二", "三", "四", "五", "六", "七", "八", "九"});
  ExpectTable(Strs::KanjiPlaceUnits, {"", "十", "百", "千"});
  // Entry i names the power 10^(4i): entry 1 is 10^4, entry 2 is 10^8. The ones group has no name,
  // hence the empty first entry.
  ExpectTable(Strs::KanjiGroupUnits,
              {"", "万", "億", "兆", "京", "垓", "杼", "穣", "溝", "澗", "正", "載", "極", "恒河沙",
               "阿僧祇", "那由他", "不可思議", "無量大数"});
  ExpectTable(Strs::UrlPrefixes, {"http://", "https://", "file://"});
  EXPECT_EQ(Strs::FullWidthDigits2, Strs::FullWidthDigits);
  EXPECT_EQ(Strs::KanjiDigits2, Strs::KanjiDigits);
  EXPECT_TRUE(Strs::StrFlags.empty());
}

TEST(StrsTables, Bytes) {
  const struct {
    std::string_view entry, bytes;
  } cases[] = {
      {Strs::EmphasisMarks[0], "\x81\x41"},   {Strs::EmphasisMarks[1], "\x81\x9B"},
      {Strs::EmphasisMarks[2], "\x81\x9C"},   {Strs::EmphasisMarks[3], "\x81\xA3"},
      {Strs::EmphasisMarks[4], "\x81\xA2"},   {Strs::EmphasisMarks[5], "\x81\x9D"},
      {Strs::EmphasisMarks[6], "\x81\x9D"},   {Strs::EmphasisMarks[7], "\x81\x41"},
      {Strs::FullWidthDigits[0], "\x82\x4F"}, {Strs::FullWidthDigits[9], "\x82\x58"},
      {Strs::KanjiDigits[0], "\x81\x5A"},     {Strs::KanjiDigits[1], "\x88\xEA"},
      {Strs::KanjiDigits[2], "\x93\xF1"},     {Strs::KanjiDigits[3], "\x8E\x4F"},
      {Strs::KanjiDigits[4], "\x8E\x6C"},     {Strs::KanjiDigits[5], "\x8C\xDC"},
      {Strs::KanjiDigits[6], "\x98\x5A"},     {Strs::KanjiDigits[7], "\x8E\xB5"},
      {Strs::KanjiDigits[8], "\x94\xAA"},     {Strs::KanjiDigits[9], "\x8B\xE3"},
      {Strs::KanjiGroupUnits[6], "\x9E\x60"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.entry, c.bytes);
  for (int k = 0; k < 10; ++k) {
    // The ten digits lie in a row behind lead byte 82: k = 0 gives 4F, k = 9 gives 58.
    EXPECT_EQ(Strs::FullWidthDigits[k], std::string({'\x82', static_cast<char>(0x4F + k)}));
  }
}

TEST(StrsTables, FinalizeReleasesTablesAndFlags) {
  using namespace Strs;
  Restore saved_EmphasisMarks(EmphasisMarks);
  Restore saved_EmphasisNotes(EmphasisNotes);
  Restore saved_BlankText(BlankText);
  Restore saved_FullWidthDigits(FullWidthDigits);
  Restore saved_KanjiDigits(KanjiDigits);
  Restore saved_KanjiFactors(KanjiFactors);
  Restore saved_KanjiPlaceUnits(KanjiPlaceUnits);
  Restore saved_KanjiGroupUnits(KanjiGroupUnits);
  Restore saved_UrlPrefixes(UrlPrefixes);
  Restore saved_FullWidthDigits2(FullWidthDigits2);
  Restore saved_KanjiDigits2(KanjiDigits2);
  Restore saved_StrFlags(StrFlags);
  // The flags start out empty, so they are filled first; otherwise the checks below would hold
  // without Finalize doing anything.
  StrFlags.assign(100, 1);
  Strs::Finalize();
  EXPECT_TRUE(StrFlags.empty());
  // Clearing a vector keeps its memory; a capacity of 0 shows that the buffer itself was given up.
  EXPECT_EQ(StrFlags.capacity(), 0u);
  // Spans let tables of different lengths go through one loop.
  const std::span<const std::string_view> tables[] = {
      EmphasisMarks,   EmphasisNotes,   FullWidthDigits, KanjiDigits,      KanjiFactors,
      KanjiPlaceUnits, KanjiGroupUnits, UrlPrefixes,     FullWidthDigits2, KanjiDigits2,
  };
  for (auto table : tables) {
    for (std::string_view entry : table) EXPECT_TRUE(entry.empty());
  }
}

}  // namespace
