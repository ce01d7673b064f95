#include "Strs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Code page 932 bytes of characters whose second byte looks like ASCII.
const std::string kNakaguro = "\x81\x45";  // "・": second byte is "E"
const std::string kHyo = "\x95\x5C";       // "表": second byte is "\"

TEST(Strs, TextPos) {
  struct Case {
    std::string pattern, text;
    std::size_t expected;
  };
  const Case cases[] = {
      {"E:", "E:x", 1},
      {"E:", "xE:", 2},
      {"E:", "", 0},
      {"", "abc", 0},
      {"", "", 0},
      {"E:", "e:x", 0},
      // The "E" of "・" is no match; the search goes on behind it.
      {"E:", kNakaguro + ":", 0},
      {"E:", kNakaguro + ":E:", 4},
      {":", kNakaguro + ":", 3},
      {"\\", kHyo + "\\", 3},
      // A lead byte at the very end stands alone.
      {"\x81", "ab\x81", 3},
      {"abc", "ab", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Strs::TextPos(c.pattern, c.text)) << c.pattern << " in " << c.text;
  }
}

TEST(Strs, ReplaceAll) {
  struct Case {
    std::string text, old_pattern, new_pattern, expected;
  };
  const Case cases[] = {
      {"aaa", "aa", "b", "ba"},
      {"abc", "b", "bb", "abbc"},
      {"E:E:", "E:", "D:", "D:D:"},
      {"abc", "", "x", "abc"},
      {"", "a", "b", ""},
      {"\"q\" \"", "\"", "'", "'q' '"},
      {"E:a" + kNakaguro + ":b", "E:", "D:", "D:a" + kNakaguro + ":b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, Strs::ReplaceAll(c.text, c.old_pattern, c.new_pattern)) << c.text;
  }
}

TEST(Strs, FindTextFromBoundary) {
  EXPECT_EQ(5u, Strs::FindText("ab,cd,", ",", 3));
  EXPECT_EQ(std::string::npos, Strs::FindText("ab,cd", ",", 3));
}

}  // namespace
