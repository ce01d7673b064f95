/*
 * Checks that CaseTable turns a to z into capitals and leaves other byte values alone, and that
 * building the table again gives the same result.
 */
#include "CaseTable.h"

#include <gtest/gtest.h>

namespace {

using CaseTable::UpperTable;

TEST(CaseTable, MapsOnlyTheAsciiLowerCaseLetters) {
  CaseTable::Initialize();
  const struct {
    int index, expected;
  } cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'m', 'M'},                // the letters
      {'A', 'A'},   {'Z', 'Z'},   {'`', '`'},   {'{', '{'},  // their neighbours
      {0, 0},       {'0', '0'},   {127, 127},                // control and digits
      {0x82, 0x82}, {0xB1, 0xB1}, {0xE0, 0xE0}, {255, 255},  // lead bytes, katakana
  };
  for (const auto& c : cases) EXPECT_EQ(UpperTable[c.index], c.expected) << c.index;

  // The samples above leave gaps; the count over all 256 entries catches a stray change between
  // them.
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    if (UpperTable[c] != c) ++changed;
  }
  EXPECT_EQ(changed, 26);
}

TEST(CaseTable, RebuildingGivesTheSameTable) {
  CaseTable::MakeUpperTable();
  const auto first = UpperTable;
  // Wiped first, so that an entry the rebuild skips shows up as a stale 7.
  UpperTable.fill(7);
  CaseTable::MakeUpperTable();
  EXPECT_EQ(UpperTable, first);
}

}  // namespace
