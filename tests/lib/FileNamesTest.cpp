/*
 * Checks that the base name runs from behind the last backslash or colon up to the last dot after
 * it, reading double-byte characters whole.
 */
#include "FileNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileNames, ExtractBaseName) {
  struct Case {
    std::string file_name, expected;
  };
  // A forward slash does not separate: in "C:/data/work.rpk" the name starts right behind the
  // colon.
  const Case cases[] = {
      {"C:\\data\\work.rpk", "work"},
      {"C:work.rpk", "work"},
      {"C:\\my.data\\work", "work"},
      {"work.2011.rpk", "work.2011"},
      {"C:\\data\\.rpk", ""},
      {"C:\\data\\", ""},
      {"C:/data/work.rpk", "/data/work"},
      {"", ""},
      // "表" ends in the byte of "\", which is no separator there.
      {"C:\\data\\\x95\x5C.rpk", "\x95\x5C"},
      {"C:\\\x95\x5C\\x.rpk", "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, FileNames::ExtractBaseName(c.file_name)) << c.file_name;
  }
}

}  // namespace
