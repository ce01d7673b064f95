/*
 * Checks the am/pm and dash tables of TimeNames against their code page 932 forms, then that
 * Finalize empties their entries. Restore objects put the shared tables back for later tests.
 */
#include "TimeNames.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using testing_support::ExpectTable;
using testing_support::Restore;

TEST(TimeNames, Tables) {
  ExpectTable(TimeNames::AmPmEnglish, {"am", "pm"});
  ExpectTable(TimeNames::AmPmJapanese, {"午前", "午後"});
  ExpectTable(TimeNames::DashMarks, {"-", "～"});
  ExpectTable(TimeNames::AmPmEnglish2, {"am", "pm"});
  ExpectTable(TimeNames::AmPmJapanese2, {"午前", "午後"});
  // Pins the bytes of the wave by hand, without the conversion ExpectTable relies on.
  EXPECT_EQ(TimeNames::DashMarks[1], "\x81\x60");
}

TEST(TimeNames, FinalizeReleasesEveryTable) {
  // Must be saved before Finalize runs; the destructors refill the tables at the end of the test.
  Restore a(TimeNames::AmPmEnglish), b(TimeNames::AmPmJapanese), c(TimeNames::DashMarks),
      d(TimeNames::AmPmEnglish2), e(TimeNames::AmPmJapanese2);
  TimeNames::Finalize();
  for (const auto* table :
       {&TimeNames::AmPmEnglish, &TimeNames::AmPmJapanese, &TimeNames::DashMarks,
        &TimeNames::AmPmEnglish2, &TimeNames::AmPmJapanese2}) {
    for (std::string_view entry : *table) EXPECT_TRUE(entry.empty());
  }
}

}  // namespace
