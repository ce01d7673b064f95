#include "ShiftJis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Code page 932 bytes of characters whose second byte looks like ASCII.
const std::string kNakaguro = "\x81\x45";  // "・": second byte is "E"
const std::string kHyo = "\x95\x5C";       // "表": second byte is "\"

TEST(ShiftJis, TextPos) {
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
    EXPECT_EQ(c.expected, ShiftJis::TextPos(c.pattern, c.text)) << c.pattern << " in " << c.text;
  }
}

TEST(ShiftJis, ReplaceAll) {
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
    EXPECT_EQ(c.expected, ShiftJis::ReplaceAll(c.text, c.old_pattern, c.new_pattern)) << c.text;
  }
}

TEST(ShiftJis, FindTextFromBoundary) {
  EXPECT_EQ(5u, ShiftJis::FindText("ab,cd,", ",", 3));
  EXPECT_EQ(std::string::npos, ShiftJis::FindText("ab,cd", ",", 3));
}

}  // namespace

namespace {

// The search as written down: character by character from the start.
std::size_t NaiveFind(std::string_view text, std::string_view pattern) {
  for (std::size_t i = 0; i + pattern.size() <= text.size(); i += ShiftJis::CharLength(text, i)) {
    if (!pattern.empty() && text.substr(i, pattern.size()) == pattern) return i;
  }
  return std::string_view::npos;
}

TEST(ShiftJis, FindTextAgreesWithCharacterByCharacterSearch) {
  // Bytes chosen to mix lead bytes, second bytes that look like ASCII, and
  // lead-range bytes as second bytes.
  const char alphabet[] = {'\x81', '\x82', '\xE0', 'E', ':', '\\', 'a', '\x45'};
  const std::string patterns[] = {"E:", ":", "\\", "\x81", "\x81\x81", "aE", "\x82:"};
  unsigned seed = 1;
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    seed = seed * 1103515245 + 12345;
    const std::size_t length = (seed >> 16) % 12;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245 + 12345;
      text += alphabet[(seed >> 16) % sizeof alphabet];
    }
    for (const auto& pattern : patterns) {
      ASSERT_EQ(NaiveFind(text, pattern), ShiftJis::FindText(text, pattern))
          << text << " / " << pattern;
    }
  }
}

}  // namespace
