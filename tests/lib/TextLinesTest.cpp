#include "TextLines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
           ("rpk-textlines-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path Write(const std::string& bytes) {
    const auto path = dir_ / "f.rpk";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(TextLinesFile, TextEndsAtNulWhenOnlyPaddingFollows) {
  const auto file = TextLines::ReadFile(Write(std::string("a\r\nb\0\0\0", 7)));
  EXPECT_EQ("a\r\nb", file.text());
  EXPECT_EQ(7u, file.file_size());
}

TEST_F(TextLinesFile, RefusesDataBehindNul) {
  const auto path = Write(std::string("ab\0c", 4));
  try {
    TextLines::ReadFile(path);
    FAIL() << "read a file whose data would be lost";
  } catch (const TextLines::ReadError& e) {
    EXPECT_EQ("ファイル " + path.string() + " のオフセット 2 に NUL 文字があり、その後ろのデータが失われるため読み込めません。",
              e.what());
  }
}

TEST_F(TextLinesFile, OpenErrorNamesFullPathAndReason) {
  const auto path = dir_ / "missing.rpk";
  try {
    TextLines::ReadFile(path);
    FAIL();
  } catch (const TextLines::ReadError& e) {
    EXPECT_EQ("ファイル " + path.string() + " は開けません。 No such file or directory ", e.what());
  }
}

TEST_F(TextLinesFile, ReadsLargeFileWhole) {
  std::string bytes(3 << 20, 'x');
  bytes[12345] = '\n';
  EXPECT_EQ(bytes, TextLines::ReadFile(Write(bytes)).text());
}

}  // namespace
