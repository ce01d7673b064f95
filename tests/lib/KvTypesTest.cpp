/*
 * Checks the fields of the shared empty record, and that Finalize releases its strings but leaves
 * Index at -1.
 */
#include "KvTypes.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

using KvTypes::EmptyValueInfo;
using testing_support::Restore;

TEST(KvTypes, EmptyValueInfo) {
  EXPECT_TRUE(EmptyValueInfo.Name.empty());
  EXPECT_EQ(EmptyValueInfo.Index, -1);
  EXPECT_EQ(EmptyValueInfo.Kind, 0);
  EXPECT_TRUE(EmptyValueInfo.Value.empty());
  EXPECT_EQ(EmptyValueInfo.Flags, 0);
  EXPECT_TRUE(EmptyValueInfo.Note.empty());
}

TEST(KvTypes, FinalizeReleasesTheStringsOnly) {
  Restore saved(EmptyValueInfo);
  const std::string long_text(100, 'x');
  EmptyValueInfo.Name = EmptyValueInfo.Value = EmptyValueInfo.Note = long_text;
  KvTypes::Finalize();
  EXPECT_EQ(EmptyValueInfo.Name, "");
  EXPECT_EQ(EmptyValueInfo.Value, "");
  EXPECT_EQ(EmptyValueInfo.Note, "");
  // Clearing a string usually keeps its buffer, so equality with "" proves little; a capacity
  // below 100 shows that the memory was given up.
  EXPECT_LT(EmptyValueInfo.Name.capacity(), long_text.size());
  EXPECT_EQ(EmptyValueInfo.Index, -1);
}

}  // namespace
