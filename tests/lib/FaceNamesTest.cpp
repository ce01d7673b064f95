/*
 * Pins the default face name to its code page 932 bytes and checks that Finalize empties it.
 */
#include "FaceNames.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using FaceNames::DefaultFaceName;

TEST(FaceNames, DefaultFaceName) {
  EXPECT_EQ(DefaultFaceName, "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(DefaultFaceName, testing_support::Cp932("ＭＳ Ｐゴシック"));
  // Seven double-byte characters and one single-byte space make 15 bytes; two characters precede
  // the space, hence index 4.
  ASSERT_EQ(DefaultFaceName.size(), 15u);
  EXPECT_EQ(DefaultFaceName[4], ' ');
}

TEST(FaceNames, FinalizeReleasesIt) {
  testing_support::Restore saved(DefaultFaceName);
  FaceNames::Finalize();
  EXPECT_TRUE(DefaultFaceName.empty());
}

}  // namespace
