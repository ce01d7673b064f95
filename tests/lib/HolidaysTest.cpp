/*
 * Checks the built-in holiday table, the parsing of manual holiday lines and the reading of the
 * file that holds them. The data path is built up in steps: StrToIntDef turns one field into a
 * number or a default, ParseManualHoliday cuts a line into such fields and a name, and the
 * THoliday constructor splits the file into lines and keeps one record for each. The file tests
 * put their file beside a pretended executable, because the path is derived from there. Initialize
 * and Finalize manage the global THoliday object and the names in the table.
 */
#include "Holidays.h"

#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PathText.h"
#include "System.h"
#include "SystemErrors.h"
#include "TestSupport.h"

namespace {

using Holidays::RManualHoliday;
using testing_support::Cp932;
using testing_support::Restore;

// "year month day [name]", so a case reads on one line.
std::string Show(const RManualHoliday& h) {
  return std::to_string(h.Year) + " " + std::to_string(h.Month) + " " + std::to_string(h.Day) +
         " [" + h.Name + "]";
}

// Lists are compared as text so that a failed expectation prints readable records.
std::vector<std::string> Show(const std::vector<RManualHoliday>& holidays) {
  std::vector<std::string> shown;
  for (const auto& h : holidays) shown.push_back(Show(h));
  return shown;
}

// Rows are checked by position, since names recur (天長節 has several rows) and cannot serve as keys.
// The ranges include both ends, and successive rows for one day meet without overlap: for 4/29 one
// row ends on 2006/12/31 and the next starts on 2007/1/1.
TEST(Holidays, HolidayTable) {
  const struct {
    const char* name;  // UTF-8
    // A row with a fixed day has rule 0. A row with a month but day 0 has a rule from 1 to 6
    // instead, and the first two rows have neither date nor rule.
    std::int32_t month, day, from_year, from_month, from_day, to_year, to_month, to_day, rule;
  } expected[] = {
      {"振替休日", 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"国民の休日", 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"四方拝", 1, 1, 1878, 6, 1, 1948, 7, 19, 0},
      {"元始祭", 1, 3, 1873, 10, 14, 1948, 7, 19, 0},
      {"新年宴会", 1, 5, 1873, 10, 14, 1948, 7, 19, 0},
      {"神武天皇祭", 1, 29, 1873, 1, 29, 1873, 10, 13, 0},
      {"孝明天皇祭", 1, 30, 1873, 10, 14, 1912, 7, 29, 0},
      {"紀元節", 2, 11, 1873, 10, 14, 1948, 7, 19, 0},
      {"春季皇霊祭", 3, 0, 1878, 6, 1, 1948, 7, 19, 1},
      {"神武天皇祭", 4, 3, 1873, 10, 14, 1948, 7, 19, 0},
      {"天長節", 4, 29, 1927, 4, 29, 1948, 7, 18, 0},
      {"天皇誕生日", 4, 29, 1948, 7, 19, 1989, 2, 16, 0},
      {"明治天皇祭", 7, 30, 1912, 7, 30, 1926, 12, 24, 0},
      {"天長節", 8, 31, 1912, 7, 30, 1913, 10, 30, 0},
      {"神嘗祭", 9, 17, 1873, 10, 14, 1879, 7, 4, 0},
      {"秋期皇霊祭", 9, 0, 1878, 6, 1, 1948, 7, 19, 2},
      {"神嘗祭", 10, 17, 1879, 7, 5, 1948, 7, 19, 0},
      {"天長節", 10, 31, 1913, 10, 31, 1927, 4, 28, 0},
      {"新嘗祭", 11, 23, 1873, 10, 14, 1948, 7, 19, 0},
      {"天長節", 11, 3, 1873, 1, 4, 1912, 7, 29, 0},
      {"明治節", 11, 3, 1927, 10, 1, 1948, 7, 19, 0},
      {"大正天皇祭", 12, 25, 1926, 12, 25, 1948, 7, 19, 0},
      {"元日", 1, 1, 1948, 7, 20, 9999, 12, 31, 0},
      {"成人の日", 1, 15, 1948, 7, 20, 1999, 12, 31, 0},
      {"成人の日", 1, 0, 2000, 1, 1, 9999, 12, 31, 3},
      {"建国記念の日", 2, 11, 1966, 12, 9, 9999, 12, 31, 0},
      {"春分の日", 3, 0, 1948, 7, 20, 9999, 12, 31, 1},
      {"みどりの日", 4, 29, 1989, 2, 17, 2006, 12, 31, 0},
      {"昭和の日", 4, 29, 2007, 1, 1, 9999, 12, 31, 0},
      {"憲法記念日", 5, 3, 1948, 7, 20, 9999, 12, 31, 0},
      {"みどりの日", 5, 4, 2007, 1, 1, 9999, 12, 31, 0},
      {"こどもの日", 5, 5, 1948, 7, 20, 9999, 12, 31, 0},
      {"海の日", 7, 20, 1996, 7, 20, 2002, 12, 31, 0},
      {"海の日", 7, 0, 2003, 1, 1, 9999, 12, 31, 5},
      {"敬老の日", 9, 15, 1966, 6, 25, 2002, 12, 31, 0},
      {"敬老の日", 9, 0, 2003, 1, 1, 9999, 12, 31, 6},
      {"秋分の日", 9, 0, 1948, 7, 20, 9999, 12, 31, 2},
      {"体育の日", 10, 10, 1966, 6, 25, 1999, 12, 31, 0},
      {"体育の日", 10, 0, 2000, 1, 1, 9999, 12, 31, 4},
      {"文化の日", 11, 3, 1948, 7, 20, 9999, 12, 31, 0},
      {"勤労感謝の日", 11, 23, 1948, 7, 20, 9999, 12, 31, 0},
      {"天皇誕生日", 12, 23, 1989, 2, 17, 9999, 12, 31, 0},
      {"結婚の儀", 4, 10, 1959, 4, 10, 1959, 4, 10, 0},
      {"大喪の礼", 2, 24, 1989, 2, 24, 1989, 2, 24, 0},
      {"即位礼正殿の儀", 11, 12, 1990, 11, 12, 1990, 11, 12, 0},
      {"結婚の儀", 6, 9, 1993, 6, 9, 1993, 6, 9, 0},
  };
  // Stops here on a different length, because the loop would otherwise index past the end of the
  // shorter table.
  ASSERT_EQ(Holidays::HolidayTable.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& row = Holidays::HolidayTable[i];
    const auto& e = expected[i];
    EXPECT_EQ(row.Name, Cp932(e.name));
    EXPECT_EQ(row.Month, e.month);
    EXPECT_EQ(row.Day, e.day);
    EXPECT_EQ(row.FromYear, e.from_year);
    EXPECT_EQ(row.FromMonth, e.from_month);
    EXPECT_EQ(row.FromDay, e.from_day);
    EXPECT_EQ(row.ToYear, e.to_year);
    EXPECT_EQ(row.ToMonth, e.to_month);
    EXPECT_EQ(row.ToDay, e.to_day);
    EXPECT_EQ(row.Rule, e.rule);
  }
  // 振替休日: the bytes as the program stores them.
  EXPECT_EQ(Holidays::HolidayTable[0].Name, "\x90\x55\x91\xD6\x8B\x78\x93\xFA");
}

// The accepted form is leading spaces, an optional sign, an optional hexadecimal prefix ($, x or
// 0x in either case) and digits up to the end of the text. Values that do not fit 32 bits are
// rejected, not wrapped: "-$80000000" is INT32_MIN, but "$80000000" gives the default.
TEST(Holidays, StrToIntDef) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"12", 12},
      {"0", 0},
      {"007", 7},
      {" 5", 5},
      {"   5", 5},
      {"+5", 5},
      {"-5", -5},
      {"-0", 0},
      {"$A", 10},
      {"$a", 10},
      {"xFf", 255},
      {"X10", 16},
      {"0x1f", 31},
      {"0X1F", 31},
      {"-$A", -10},
      {" +x7D0", 2000},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-$80000000", INT32_MIN},
      // Rejected: the default.
      {"", -99},
      {" ", -99},
      {"5 ", -99},
      {"5/", -99},
      {"\t5", -99},
      {"- 5", -99},
      {"+", -99},
      {"-", -99},
      {"--5", -99},
      {"$", -99},
      {"x", -99},
      {"0x", -99},
      {"$-A", -99},
      {"$ A", -99},
      {"$G", -99},
      {"1A", -99},
      {"00x1", -99},
      {"A", -99},
      {"2147483648", -99},
      {"$80000000", -99},
      {"-2147483649", -99},
      {"99999999999999999999", -99},
  };
  // No accepted case has the value -99, so that result can only mean the default.
  for (const auto& c : cases) {
    EXPECT_EQ(Holidays::StrToIntDef(c.text, -99), c.expected) << '"' << c.text << '"';
  }
}

// Fields sit at fixed byte columns, counted from 1: year 1-4, month 6-7, day 9-10, name from 12
// on. The bytes between them are not checked, so "$7d0 05 06 X" is 2000/5/6. A field that is no
// number becomes 9999 for the year and 99 for month or day, and each field fails on its own. Month
// and day wrap to one unsigned byte, which turns -1 into 255, and no calendar check follows: 13/45
// stays as it is.
TEST(Holidays, ParseManualHoliday) {
  // A date in full-width digits: bytes 1-4 are "２０", and byte 12 is the
  // second byte of "５".
  const std::string full_width = Cp932("２０１０年５月３日建国");
  const struct {
    std::string line, expected;
  } cases[] = {
      {"2010/01/02 Name", "2010 1 2 [Name]"},
      {"", "9999 99 99 []"},
      {"2010", "2010 99 99 []"},
      {"201", "201 99 99 []"},
      {"2010/ 5/ 6 X", "2010 5 6 [X]"},
      {"2010/5 /6  X", "2010 99 99 [X]"},
      {"2010/5//6/ X", "2010 99 99 [X]"},
      {"2010/$A/$f X", "2010 10 15 [X]"},
      {"2010/-1/-2 X", "2010 255 254 [X]"},
      {"2010/00/00 X", "2010 0 0 [X]"},
      {"2010/13/45 X", "2010 13 45 [X]"},
      {"$7d0 05 06 X", "2000 5 6 [X]"},
      {"  99/01/01 X", "99 1 1 [X]"},
      {"20 1/01/01 X", "9999 1 1 [X]"},
      {"    /  /   X", "9999 99 99 [X]"},
      {"abcd-ef-gh X", "9999 99 99 [X]"},
      // Cut short by the line's end.
      {"2010/5", "2010 5 99 []"},
      {"2010/05/0", "2010 5 0 []"},
      {"2010/01/01 ", "2010 1 1 []"},
      {"2010/01/01 A", "2010 1 1 [A]"},
      {"2010/01/01 Day  ", "2010 1 1 [Day  ]"},
      // Byte columns cut a double-byte character: the name starts with the
      // second byte of the full-width space.
      {"2010/01/01" + Cp932("　元日"), "2010 1 1 [\x40" + Cp932("元日") + "]"},
      {full_width, "9999 99 99 [\x54" + Cp932("月３日建国") + "]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Show(Holidays::ParseManualHoliday(c.line)), c.expected) << c.line;
}

// The manual holiday file beside a stand-in executable in a folder of its
// own.
class HolidaysFile : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    dir_ = std::filesystem::path(testing::TempDir()) /
           ("holidays_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removes what an aborted run with the same process id may have left behind.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    // Just the folder part of this path matters; no such executable is created.
    platform::SetExecutablePathForTesting(dir_ / "rpk2kvd");
  }
  void TearDown() override {
    platform::SetExecutablePathForTesting({});
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path File() const { return dir_ / "Holiday.kvd"; }
  // Binary mode keeps the line breaks exactly as given, where Windows text mode would turn each LF
  // into CR LF. The temporary stream closes the file at the end of the statement, before a test
  // reads it.
  void Write(const std::string& bytes) const { std::ofstream(File(), std::ios::binary) << bytes; }

  std::filesystem::path dir_;
};

TEST_F(HolidaysFile, PathIsBesideTheExecutable) {
  EXPECT_EQ(Holidays::ManualHolidayPath(), File());
}

// CR LF counts as one break, so "\r\r\n" holds two. A break ends a line and does not open another:
// "A\r\n" is one record, while an empty line in between still yields a record of defaults.
TEST_F(HolidaysFile, EveryLineIsARecord) {
  using namespace std::string_literals;
  const struct {
    // A std::string with the s suffix keeps bytes behind a NUL, which a char pointer would lose.
    // The literal "\0" stands apart from "2010" because an octal escape takes up to three digits
    // and would otherwise read \020.
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"", {}},
      {"\n", {"9999 99 99 []"}},
      {"2010/01/02 A", {"2010 1 2 [A]"}},
      {"2010/01/02 A\r\n\r\n2011/03/04 B\r\n", {"2010 1 2 [A]", "9999 99 99 []", "2011 3 4 [B]"}},
      // Lone CR and lone LF end lines too; LF CR is two breaks.
      {"2010/01/02 A\r2011/03/04 B\n2012/05/06 C",
       {"2010 1 2 [A]", "2011 3 4 [B]", "2012 5 6 [C]"}},
      {"\r\n\r\n", {"9999 99 99 []", "9999 99 99 []"}},
      {"\n\n", {"9999 99 99 []", "9999 99 99 []"}},
      {"\n\r", {"9999 99 99 []", "9999 99 99 []"}},
      {"\r\r\n", {"9999 99 99 []", "9999 99 99 []"}},
      // The text ends at the first NUL, whatever follows it: nothing is
      // written from this file, so nothing behind a NUL can be lost.
      {"2010/01/02 A\r\n\0\0"s, {"2010 1 2 [A]"}},
      {"\0"s, {}},
      {"2010/01/02 A\0B"s, {"2010 1 2 [A]"}},
      {"2010/01/02 A\r\n\0\r\n2011/03/04 B\r\n"s, {"2010 1 2 [A]"}},
      {"\0"
       "2010/01/02 A"s,
       {}},
      {"2010/01/02 " + Cp932("元日") + "\r\n", {"2010 1 2 [" + Cp932("元日") + "]"}},
  };
  for (const auto& c : cases) {
    // Each write replaces the previous content, and the new THoliday below reads the file in its
    // constructor.
    Write(c.bytes);
    EXPECT_EQ(Show(Holidays::THoliday().ManualHolidays), c.expected)
        << testing::PrintToString(c.bytes);
  }
}

TEST_F(HolidaysFile, NoFileGivesNoRecords) {
  const Holidays::THoliday holiday;
  EXPECT_TRUE(holiday.ManualHolidays.empty());
  EXPECT_TRUE(holiday.SpareBlocks.empty());
  EXPECT_TRUE(holiday.SpareHolidays.empty());
  // The braces give eight zero bytes, so the member must be zeroed even when nothing is read.
  EXPECT_EQ(holiday.SpareData, (std::array<std::byte, 8>{}));
}

// A folder or a dangling link under the file's name counts as no file and raises no error, unlike
// a regular file that fails to open or read.
TEST_F(HolidaysFile, OnlyARegularFileCounts) {
  std::filesystem::create_directory(File());
  EXPECT_TRUE(Holidays::THoliday().ManualHolidays.empty());
#ifndef _WIN32  // Wine has no symbolic links
  // Frees the name for the link; the folder is still empty, so a plain remove is enough.
  std::filesystem::remove(File());
  std::filesystem::create_symlink(dir_ / "missing", File());
  EXPECT_TRUE(Holidays::THoliday().ManualHolidays.empty());
#endif
}

TEST_F(HolidaysFile, AFileThatCannotBeReadFails) {
#ifdef _WIN32
  // A file that another program holds without sharing cannot be opened.
  Write("2010/01/02 A\r\n");
  // Share mode 0 refuses other opens for as long as this handle stays open, so it is closed only
  // after the check.
  const HANDLE holder = ::CreateFileW(File().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  // The system's text depends on its language, so the expected reason is looked up instead of
  // spelled out.
  const std::string reason = SystemErrors::Text(ERROR_SHARING_VIOLATION);
#else
  // Reading this process's memory from offset 0 fails: nothing is mapped
  // there. File modes would not do, since the tests may run as root.
  std::filesystem::create_symlink("/proc/self/mem", File());
  const std::string reason = "Input/output error";
#endif
  // Caught by hand because the message matters as well as the type: it must name the file in UTF-8
  // and end with the system's reason.
  try {
    Holidays::THoliday holiday;
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイル " + PathText::ToUtf8(File()) + " は開けません。 " + reason);
  }
#ifdef _WIN32
  ::CloseHandle(holder);
#endif
}

TEST_F(HolidaysFile, InitializeCreatesHolidayAndFinalizeReleasesIt) {
  // Finalize empties the names in the table, which HolidayTable needs intact if it runs later in
  // the same process.
  Restore table(Holidays::HolidayTable);
  // The file must exist before Initialize, since the object reads it while it is constructed.
  Write("2010/01/02 A\r\n");
  ASSERT_EQ(Holidays::Holiday, nullptr);
  Holidays::Initialize();
  ASSERT_NE(Holidays::Holiday, nullptr);
  EXPECT_EQ(Show(Holidays::Holiday->ManualHolidays), std::vector<std::string>{"2010 1 2 [A]"});

  Holidays::Finalize();
  EXPECT_EQ(Holidays::Holiday, nullptr);
  for (const auto& row : Holidays::HolidayTable) EXPECT_TRUE(row.Name.empty());
}

}  // namespace
