#include "TextLines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PathText.h"
#include "SystemReason.h"

namespace {

using Lines = std::vector<std::string>;

Lines Split(std::string_view text) {
  Lines lines;
  TextLines::ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines.size(), TextLines::CountLines(text));
  return lines;
}

TEST(TextLines, SplitsAtEveryKindOfBreak) {
  struct Case {
    std::string text;
    Lines expected;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\rb\nc\r\n", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"a\r", {"a"}},
      // A byte-order mark is just bytes of the first line.
      {"\xEF\xBB\xBFx\n", {"\xEF\xBB\xBFx"}},
      // Line breaks inside double-byte characters cannot occur in code page
      // 932, but a lead byte before a break must not swallow it.
      {"\x81\nx", {"\x81", "x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Split(c.text)) << c.text;
}

class TextLinesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("rpk-textlines-" + std::to_string(::getpid()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Write(const std::string& bytes) {
    const auto path = dir_ / "f.rpk";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(TextLinesFile, TextEndsAtNulWhenOnlyPaddingFollows) {
  EXPECT_EQ((Lines{"a", "b"}), TextLines::ReadLines(Write(std::string("a\r\nb\0\0\0", 7))));
  EXPECT_EQ((Lines{"a"}), TextLines::ReadLines(Write(std::string("a\r\n\0", 4))));
}

TEST_F(TextLinesFile, RefusesDataBehindNul) {
  const std::pair<std::string, std::size_t> cases[] = {
      {std::string("ab\0c", 4), 2},
      {std::string("\0\0\0\r\n", 5), 0},
      // Far behind the NUL, in a later block.
      {std::string("ab\0", 3) + std::string(100, '\0') + "x", 2},
  };
  for (const auto& [bytes, offset] : cases) {
    const auto path = Write(bytes);
    for (std::size_t block : {16, 1 << 20}) {
      try {
        TextLines::LineReader(path, block).CountLines();
        ADD_FAILURE() << "read a file whose data would be lost";
      } catch (const TextLines::ReadError& e) {
        EXPECT_EQ("ファイル " + PathText::ToUtf8(path) + " のオフセット " + std::to_string(offset) +
                      " に NUL 文字があり、その後ろのデータが失われるため読み込めません。",
                  e.what());
      }
    }
  }
}

TEST_F(TextLinesFile, OpenErrorNamesFullPathAndReason) {
  const auto path = dir_ / "missing.rpk";
  try {
    TextLines::ReadLines(path);
    FAIL();
  } catch (const TextLines::ReadError& e) {
    // The system's own reason: strerror(ENOENT), or on Windows the text of
    // ERROR_FILE_NOT_FOUND in the system's language.
#ifdef _WIN32
    const std::string reason = TextLines::SystemReason(2);
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ("ファイル " + PathText::ToUtf8(path) + " は開けません。 " + reason + " ", e.what());
  }
}

// Lines read block by block are the lines of the whole text, wherever the
// blocks happen to cut: inside a line, between CR and LF, at a NUL.
TEST_F(TextLinesFile, BlocksNeverChangeTheLines) {
  const char alphabet[] = {'a', '\x81', '\r', '\n', '%'};
  unsigned seed = 7;
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    const std::size_t length = next() % 200;
    for (std::size_t i = 0; i < length; ++i) bytes += alphabet[next() % sizeof alphabet];
    if (next() % 4 == 0) bytes += std::string(next() % 40, '\0');
    const auto path = Write(bytes);
    const Lines expected = Split(std::string_view(bytes).substr(0, bytes.find('\0')));
    for (std::size_t block : {16, 17, 31, 64, 4096}) {
      TextLines::LineReader reader(path, block);
      Lines lines;
      reader.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
      ASSERT_EQ(expected, lines) << "block " << block << " round " << round;
      ASSERT_EQ(expected.size(), reader.CountLines());
    }
  }
}

TEST_F(TextLinesFile, LineLongerThanManyBlocks) {
  std::string line(100000, 'x');
  EXPECT_EQ((Lines{line, "y"}), [&] {
    Lines lines;
    TextLines::LineReader(Write(line + "\r\ny"), 64).ForEachLine(
        [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
  }());
}

}  // namespace
