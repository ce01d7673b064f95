/*
 * Checks that the shared list starts empty and that Finalize frees its storage, which clearing
 * alone would keep.
 */
#include "SharedInts.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using SharedInts::SharedIntegers;

TEST(SharedInts, EmptyAtLoadAndEmptiedAtShutdown) {
  EXPECT_TRUE(SharedIntegers.empty());
  testing_support::Restore saved(SharedIntegers);
  SharedIntegers.assign({1, -2, 3});
  SharedInts::Finalize();
  EXPECT_TRUE(SharedIntegers.empty());
  EXPECT_EQ(SharedIntegers.capacity(), 0u);
}

}  // namespace
