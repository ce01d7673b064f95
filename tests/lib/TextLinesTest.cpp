#include "TextLines.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "PathText.h"
#include "SystemErrors.h"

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

// Two halves counted one after the other, the back one first: what a second
// thread does must not depend on when it runs.
const TextLines::LineReader::Parallel kBackFirst = [](const std::function<void()>& front,
                                                      const std::function<void()>& back) {
  back();
  front();
};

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
      // In the back half of a file counted in two, and in its front half
      // with data only in the back.
      {std::string(40, 'x') + '\0' + "y", 40},
      {std::string("ab\0", 3) + std::string(60, '\0') + "x", 2},
  };
  for (const auto& [bytes, offset] : cases) {
    const auto path = Write(bytes);
    const std::string message =
        "ファイル " + PathText::ToUtf8(path) + " のオフセット " + std::to_string(offset) +
        " に NUL 文字があり、その後ろのデータが失われるため読み込めません。";
    for (std::size_t block : {16, 1 << 20}) {
      for (const bool halves : {false, true}) {
        try {
          TextLines::LineReader reader(path, block);
          halves ? reader.CountLines(kBackFirst) : reader.CountLines();
          ADD_FAILURE() << "read a file whose data would be lost";
        } catch (const TextLines::ReadError& e) {
          EXPECT_EQ(message, e.what());
        }
      }
      // Met while reading ahead, the refusal comes where the block would
      // have been read, after the blocks in front are handed out.
      TextLines::LineReader reader(path, block);
      std::string handed_out;
      try {
        reader.ForEachBlock([&](std::string_view text) {
          reader.ReadAhead();
          handed_out.append(text);
        });
        ADD_FAILURE() << "read a file whose data would be lost";
      } catch (const TextLines::ReadError& e) {
        EXPECT_EQ(message, e.what());
      }
      EXPECT_TRUE(std::string_view(bytes).starts_with(handed_out)) << block;
    }
  }
}

// The rule of a file that is only read.
TEST_F(TextLinesFile, UnderEndsTextTheFirstNulEndsTheText) {
  const std::pair<std::string, Lines> cases[] = {
      {std::string("ab\0c", 4), {"ab"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {std::string("\0x", 2), {}},
      {std::string("a\r\0\nb", 6), {"a"}},
      // Far behind the NUL, in a later block.
      {std::string("ab\0", 3) + std::string(100, '\0') + "x\r\ny", {"ab"}},
      {std::string(40, 'x') + '\0' + "y", {std::string(40, 'x')}},
  };
  for (const auto& [bytes, expected] : cases) {
    const auto path = Write(bytes);
    for (std::size_t block : {16, 1 << 20}) {
      TextLines::LineReader reader(path, block, TextLines::NulRule::kEndsText);
      EXPECT_EQ(expected.size(), reader.CountLines()) << testing::PrintToString(bytes);
      EXPECT_EQ(expected.size(), reader.CountLines(kBackFirst)) << testing::PrintToString(bytes);
      Lines lines;
      reader.ForEachLine([&](std::string_view line) { lines.emplace_back(line); });
      EXPECT_EQ(expected, lines) << testing::PrintToString(bytes) << " block " << block;
    }
    EXPECT_EQ(expected, TextLines::ReadLines(path, TextLines::NulRule::kEndsText));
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
    const std::string reason = SystemErrors::Text(ERROR_FILE_NOT_FOUND);
#else
    const std::string reason = "No such file or directory";
#endif
    EXPECT_EQ("ファイル " + PathText::ToUtf8(path) + " は開けません。 " + reason, e.what());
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
      // The next block read ahead while the last one is in use, every time
      // or now and then.
      for (const unsigned every : {1u, 3u}) {
        Lines ahead;
        unsigned blocks = 0;
        reader.ForEachBlock([&](std::string_view text) {
          if (++blocks % every == 0) reader.ReadAhead();
          TextLines::ForEachLine(text, [&](std::string_view line) { ahead.emplace_back(line); });
        });
        ASSERT_EQ(expected, ahead) << "block " << block << " round " << round << " every " << every;
      }
      ASSERT_EQ(expected.size(), reader.CountLines());
      ASSERT_EQ(expected.size(), reader.CountLines(kBackFirst))
          << "block " << block << " round " << round;
    }
  }
}

// A line longer than a block, behind short lines and in front of more:
// read ahead or not, the lines are the same, and the block grown for it is
// not kept in reserve beside the next one.
TEST_F(TextLinesFile, LongLineWhileReadingAhead) {
  const std::string line(100000, 'x');
  const auto path = Write("a\r\nb\r\n" + line + "\r\nc\r\n" + line + "y\r\nd");
  TextLines::LineReader reader(path, 64);
  Lines lines;
  reader.ForEachBlock([&](std::string_view text) {
    reader.ReadAhead();
    TextLines::ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
  });
  EXPECT_EQ((Lines{"a", "b", line, "c", line + "y", "d"}), lines);
}

// Behind a line longer than a block, the blocks are no larger than usual
// again: a grown one would never be split or read ahead.
TEST_F(TextLinesFile, BlocksShrinkBackAfterALongLine) {
  std::string lines;
  for (int i = 0; i < 100; ++i) lines += "line\r\n";
  TextLines::LineReader reader(Write(std::string(1000, 'x') + "\r\n" + lines), 64);
  std::vector<std::size_t> sizes;
  reader.ForEachBlock([&](std::string_view text) { sizes.push_back(text.size()); });
  ASSERT_GT(sizes.size(), 2u);
  EXPECT_GE(sizes[0], 1002u);  // the long line and what followed it in its block
  for (std::size_t i = 1; i < sizes.size(); ++i) EXPECT_LE(sizes[i], 64u) << "block " << i;
}

TEST_F(TextLinesFile, LineLongerThanManyBlocks) {
  std::string line(100000, 'x');
  EXPECT_EQ((Lines{line, "y"}), [&] {
    Lines lines;
    TextLines::LineReader(Write(line + "\r\ny"), 64).ForEachLine([&](std::string_view l) {
      lines.emplace_back(l);
    });
    return lines;
  }());
}

}  // namespace
