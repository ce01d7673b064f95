#include "SourceEncoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "PathText.h"

namespace {

namespace fs = std::filesystem;
using conversion::Encoding;

bool LooksUtf8(std::string_view bytes) {
  conversion::Utf8Watch watch;
  watch.Feed(bytes);
  return watch.IsUtf8();
}

// The same bytes fed one at a time: sequences cut between blocks.
bool LooksUtf8InPieces(std::string_view bytes) {
  conversion::Utf8Watch watch;
  for (const char c : bytes) watch.Feed(std::string_view(&c, 1));
  return watch.IsUtf8();
}

TEST(SourceEncoding, Marks) {
  struct Case {
    std::string head;
    Encoding expected;
  } cases[] = {
      {"\xEF\xBB\xBF", Encoding::kUtf8}, {"\xEF\xBB\xBF\x97\x5C", Encoding::kUtf8},
      {"\xFF\xFE", Encoding::kUtf16LE},  {"\xFE\xFF", Encoding::kUtf16BE},
      {"\xEF\xBB", Encoding::kShiftJis},  // a file cut short is no mark
      {"", Encoding::kShiftJis},         {"\x97\x5C\x92\xE8", Encoding::kShiftJis},  // 予定
  };
  for (const auto& c : cases) EXPECT_EQ(conversion::EncodingFromMark(c.head), c.expected) << c.head;
}

TEST(SourceEncoding, UnmarkedUtf8) {
  struct Case {
    std::string bytes;
    bool utf8;
  } cases[] = {
      // UTF-8 with Japanese: the editor's file.
      {"\xE4\xBA\x88\xE5\xAE\x9A\xE3\x81\xA7\xE3\x81\x99\r\n&f($red)\r\n", true},  // 予定です
      {"E:\xEF\xBC\xA1\xEF\xBC\xA2\r\n", true},  // full-width ＡＢ
      // One Japanese character, or kanji without any kana, is too little:
      // rare kanji and half-width katakana in Shift-JIS can look like that.
      {"\xE3\x81\x82\r\n", false},              // あ
      {"\xE4\xBC\x9A\xE8\xAD\xB0\r\n", false},  // 会議
      // Valid UTF-8 but nothing Japanese: as likely a Shift-JIS text of
      // half-width katakana pairs (ﾃｽ is C3 BD, also "ý").
      {"\xC3\xBD\xC4\xB1\r\n", false},
      {"plain ASCII\r\n", false},
      {"", false},
      // Shift-JIS: kana and punctuation break UTF-8 at once.
      {"\x97\x5C\x92\xE8\x81\x41\x82\xA0\r\n", false},
      // A level-2 kanji followed by half-width katakana can look like a
      // UTF-8 sequence; the kana after it cannot.
      {"\xE3\xA1\xA1\x82\xA0", false},
      // Broken UTF-8: overlong, a surrogate, past U+10FFFF, cut at the end.
      {"\xE3\x81\x82\xE3\x81\x84\xC0\xAF", false},
      {"\xE3\x81\x82\xE3\x81\x84\xED\xA0\x80", false},
      {"\xE3\x81\x82\xE3\x81\x84\xF4\x90\x80\x80", false},
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81", false},
      {"\xE3\x81\x82\xE3\x81\x84", true},  // あい: the same, unbroken
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LooksUtf8(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
    EXPECT_EQ(LooksUtf8InPieces(c.bytes), c.utf8) << testing::PrintToString(c.bytes);
  }
}

TEST(SourceEncoding, Utf16) {
  std::size_t bad = 0;
  // 予 (U+4E88), then 😀 as a surrogate pair, little-endian.
  EXPECT_EQ(conversion::Utf16ToUtf8(std::string("\x88\x4E\x3D\xD8\x00\xDE", 6), false, bad),
            "\xE4\xBA\x88\xF0\x9F\x98\x80");
  EXPECT_EQ(conversion::Utf16ToUtf8(std::string("\x4E\x88", 2), true, bad), "\xE4\xBA\x88");
  // A lone surrogate, and an odd last byte.
  EXPECT_FALSE(conversion::Utf16ToUtf8(std::string("A\0\x3D\xD8"
                                                   "B\0",
                                                   6),
                                       false, bad));
  EXPECT_EQ(bad, 2u);
  EXPECT_FALSE(conversion::Utf16ToUtf8(std::string("A\0B", 3), false, bad));
  EXPECT_EQ(bad, 2u);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The rule must never take a Shift-JIS source for UTF-8: not one of the
// golden files and fuzz seeds, nor of many generated Shift-JIS texts.
TEST(SourceEncoding, NoShiftJisTextTakenForUtf8) {
  int files = 0;
  for (const char* folder : {RPK_TEST_DATA, RPK_FUZZ_CORPUS}) {
    for (const auto& entry : fs::recursive_directory_iterator(PathText::FromUtf8(folder))) {
      if (!entry.is_regular_file()) continue;
      ++files;
      EXPECT_FALSE(LooksUtf8(ReadFile(entry.path()))) << entry.path();
    }
  }
  EXPECT_GT(files, 10);

  // Lines of ASCII, punctuation, kana, kanji of both levels and half-width
  // katakana in random proportions, as calendar memos are.
  std::mt19937 random(932);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto character = [&](std::string& text) {
    switch (pick(0, 6)) {
      case 0:
        text += static_cast<char>(pick(0x20, 0x7E));
        break;
      case 1:  // punctuation and symbols
        text += '\x81', text += static_cast<char>(pick(0x40, 0xAC));
        break;
      case 2:  // hiragana
        text += '\x82', text += static_cast<char>(pick(0x9F, 0xF1));
        break;
      case 3:  // katakana
        text += '\x83', text += static_cast<char>(pick(0x40, 0x96));
        break;
      case 4:  // kanji, first level
        text += static_cast<char>(pick(0x89, 0x97)), text += static_cast<char>(pick(0x80, 0xFC));
        break;
      case 5:  // kanji, second level
        text += static_cast<char>(pick(0xE0, 0xE9)), text += static_cast<char>(pick(0x80, 0xFC));
        break;
      default:  // half-width katakana
        text += static_cast<char>(pick(0xA1, 0xDF));
    }
  };
  int taken = 0;
  for (int file = 0; file < 20000; ++file) {
    std::string text;
    for (int line = pick(1, 5); line > 0; --line) {
      for (int n = pick(1, 12); n > 0; --n) character(text);
      text += "\r\n";
    }
    taken += LooksUtf8(text) ? 1 : 0;
  }
  EXPECT_EQ(taken, 0);
}

}  // namespace
