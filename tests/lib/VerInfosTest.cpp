/*
 * Checks how TVerInfo finds and trims version strings, using small files built from a description
 * and the running test executable itself. The path runs from a vb::Description through vb::Build
 * and WriteVersionFile into a scratch file, which TVerInfo reads on construction. It takes
 * language and code page from the first translation, and FileVersion looks in the string table of
 * that name. Files without version data give empty results instead of errors.
 */
#include "VerInfos.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "VersionInfo.h"
#include "VersionInfoBlock.h"
#include "VersionTestFiles.h"

namespace {

using namespace std::string_literals;
using VerInfos::TVerInfo;
using version_test::ScratchDir;
namespace vb = platform::version_block;

// The key is language and code page as eight hex digits: 041103A4 is language 0411 with code page
// 03A4, which is 932 in decimal.
vb::StringTable Table(const std::string& key, const std::string& file_version) {
  return {key, {{"CompanyName", "Maker"}, {"FileVersion", file_version}}};
}

vb::Description WithTables(std::vector<vb::StringTable> tables,
                           std::optional<std::vector<std::uint16_t>> translation) {
  vb::Description d;
  d.file_version = vb::Version{1, 3, 1, 6};
  d.string_tables = std::move(tables);
  d.translation = std::move(translation);
  return d;
}

TEST(VerInfos, ReadsTheFirstTranslationsFileVersion) {
  struct Case {
    const char* what;
    vb::Description description;
    std::string lang, code_page, file_version;
  };
  using Words = std::vector<std::uint16_t>;
  // Translation words go in pairs, language then code page. In the second case the first pair is
  // 0409, 04E4, so table 040904E4 answers "2.0" although 041103A4 stands before it in the block.
  // The s suffix on the embedded NUL case keeps the bytes behind the NUL in the test data; the
  // value read still ends there.
  const Case cases[] = {
      {"Japanese", WithTables({Table("041103A4", "1.3.1.6")}, Words{0x0411, 0x03A4}), "0411",
       "03A4", "1.3.1.6"},
      {"first of several translations",
       WithTables({Table("041103A4", "1.0"), Table("040904E4", "2.0")},
                  Words{0x0409, 0x04E4, 0x0411, 0x03A4}),
       "0409", "04E4", "2.0"},
      {"digits padded", WithTables({Table("00000000", "3.0")}, Words{0, 0}), "0000", "0000", "3.0"},
      {"blanks around the value",
       WithTables({Table("041103A4", " \t 1.3.1.6 \r\n")}, Words{0x0411, 0x03A4}), "0411", "03A4",
       "1.3.1.6"},
      {"embedded NUL", WithTables({Table("041103A4", "1.3\0.1.6"s)}, Words{0x0411, 0x03A4}), "0411",
       "03A4", "1.3"},
      {"only blanks", WithTables({Table("041103A4", "   ")}, Words{0x0411, 0x03A4}), "0411", "03A4",
       ""},
      {"entry missing",
       WithTables({{"041103A4", {{"CompanyName", "Maker"}}}}, Words{0x0411, 0x03A4}), "0411",
       "03A4", ""},
      {"table of another translation",
       WithTables({Table("040904E4", "2.0")}, Words{0x0411, 0x03A4}), "0411", "03A4", ""},
      // Without a translation the path lacks the table's name and finds nothing.
      {"no translation table", WithTables({Table("041103A4", "1.3.1.6")}, std::nullopt), "", "",
       ""},
      {"translation table too short", WithTables({Table("041103A4", "1.3.1.6")}, Words{0x0411}), "",
       "", ""},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const auto file = version_test::WriteVersionFile(dir, "a.exe", vb::Build(c.description));
    TVerInfo info(file);
    // The block was read in each case, so an empty result below means a failed lookup, not an
    // unread file.
    EXPECT_NE(0u, info.FSize) << c.what;
    EXPECT_EQ(c.lang, info.FLang) << c.what;
    EXPECT_EQ(c.code_page, info.FCodePage) << c.what;
    EXPECT_EQ(c.file_version, info.FileVersion()) << c.what;
  }
}

TEST(VerInfos, GetValue) {
  vb::Description d = WithTables(
      {{"041103A4",
        {{"CompanyName", "  Maker  "}, {"Comments", ""}, {"Japanese", " 日本\xE3\x80\x80 "}}}},
      std::vector<std::uint16_t>{0x0411, 0x03A4, 0x0409, 0x04E4});
  ScratchDir dir;
  TVerInfo info(version_test::WriteVersionFile(dir, "a.exe", vb::Build(d)));

  // After construction FValue rests on the first translation's code page.
  const void* table = nullptr;
  std::uint32_t len = 0;
  ASSERT_TRUE(
      platform::VerQueryValueA(info.FData.get(), "\\VarFileInfo\\Translation", &table, &len));
  // The first word is the language, two bytes long; the code page follows it. Comparing addresses
  // also shows that FValue points into the block held by FData, not at a copy.
  EXPECT_EQ(static_cast<const unsigned char*>(table) + 2, info.FValue);

  struct Case {
    std::string sub_block, value;
    std::uint32_t len;  // what the query reports
  };
  // The length counts the untrimmed value with its closing NUL: CompanyName has 2 + 5 + 2 + 1 =
  // 10. The translation is four little-endian words, 11 04 A4 03 09 04 E4 04; trimming takes 11 04
  // off the front and 04 off the back and leaves the control bytes in the middle.
  const Case cases[] = {
      {"\\StringFileInfo\\041103A4\\CompanyName", "Maker", 10},
      {"\\StringFileInfo\\041103A4\\Comments", "", 0},
      // Only bytes up to 32 go: the ideographic space (81 40) stays.
      {"\\StringFileInfo\\041103A4\\Japanese", "\x93\xFA\x96\x7B\x81\x40", 9},
      // Binary values are taken as text too: control bytes at either end go.
      {"\\VarFileInfo\\Translation", "\xA4\x03\x09\x04\xE4", 8},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, info.GetValue(c.sub_block)) << c.sub_block;
    // FValueLen belongs to the latest query, so it is read after GetValue for the same path.
    EXPECT_EQ(c.len, info.FValueLen) << c.sub_block;
  }
  EXPECT_EQ("", info.GetValue("\\StringFileInfo\\041103A4\\Missing"));
}

TEST(VerInfos, FileWithoutVersionInformation) {
  ScratchDir dir;
  // An executable without a version block, a file that is no executable and a missing file all
  // have to look the same to the caller.
  const std::filesystem::path files[] = {
      version_test::WriteFileWithoutVersion(dir, "plain.exe"),
      dir.Write("text.txt", version_test::Bytes{'a', 'b', 'c'}),
      dir.path() / "does-not-exist.exe",
  };
  for (const auto& file : files) {
    TVerInfo info(file);
    EXPECT_EQ(0u, info.FSize) << file;
    EXPECT_EQ(nullptr, info.FData) << file;
    EXPECT_EQ("", info.FLang) << file;
    EXPECT_EQ("", info.FCodePage) << file;
    EXPECT_EQ("", info.FileVersion()) << file;
    EXPECT_EQ("", info.GetValue("\\")) << file;
    EXPECT_EQ("", info.GetValue("\\VarFileInfo\\Translation")) << file;
  }
}

// This test executable carries the program's own block; an empty name means
// the running executable.
TEST(VerInfos, RunningExecutable) {
  TVerInfo info("");
  EXPECT_EQ("0411", info.FLang);
  EXPECT_EQ("03A4", info.FCodePage);
  EXPECT_EQ("1.3.1.6", info.FileVersion());
  EXPECT_EQ("1.0.0.0", info.GetValue("\\StringFileInfo\\041103A4\\ProductVersion"));
  // Empty does not tell a missing entry from one with an empty value; GetValue returns "" for
  // both.
  EXPECT_EQ("", info.GetValue("\\StringFileInfo\\041103A4\\ProductName"));
}

TEST(VerInfos, UnitCreatesAndFreesVerInfo) {
  ASSERT_EQ(nullptr, VerInfos::VerInfo);
  VerInfos::Initialize();
  // Has to stop the test on failure, since the pointer is dereferenced next.
  ASSERT_NE(nullptr, VerInfos::VerInfo);
  EXPECT_EQ("1.3.1.6", VerInfos::VerInfo->FileVersion());
  VerInfos::Finalize();
  EXPECT_EQ(nullptr, VerInfos::VerInfo);
}

}  // namespace
