// The window layer: default error text, font families, COM stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <new>
#include <stdexcept>
#include <string>

#include "Application.h"
#include "Com.h"
#include "DialogRecorder.h"
#include "Forms.h"
#include "Printers.h"
#include "Screen.h"

namespace {

// Starts the framework once for all tests of this suite, not once per test. Settings such as the
// title or the failure text therefore carry over from one test to the next. Tests declared with
// plain TEST run without it.
class GuiLayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { platform::InitializeFramework(); }
  static void TearDownTestSuite() { platform::FinalizeFramework(); }
};

TEST(DefaultErrorText, FullStopOnlyAfterCharactersSortingAfterIt) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // The last character decides. "." is 2E in ASCII: ")" (29) and "-" (2D) lie below it and get no
  // stop, "/" (2F) lies above and does. A message already ending in "." is not above it either, so
  // the stop is not doubled.
  const Case cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"(-1)", "(-1)"},       // ")" sorts before "."
      {"a-", "a-"},           // so does "-"
      {"a/", "a/."},          // "/" sorts after "."
      {"エラー", "エラー."},  // every Japanese character does
      // but a full-width sentence end already ends the sentence
      {"アクセスが拒否されました。", "アクセスが拒否されました。"},
      {"違います！", "違います！"},
      {"本当？", "本当？"},
      {"終わり．", "終わり．"},
      {"。あ", "。あ."},    // only at the end
      {"半角｡", "半角｡."},  // the half-width 。 is no full-width end
      {"リストのインデックスが範囲を超えています (-1)",
       "リストのインデックスが範囲を超えています (-1)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::DefaultErrorText(c.message), c.shown) << c.message;
}

TEST_F(GuiLayerTest, DefaultErrorBoxIsCaptionedWithTheTitle) {
  platform::SetApplicationTitle("題名");
  // Must be in place before the error is raised, because the checks read what it recorded.
  testing_support::DialogRecorder dialogs;
  platform::ShowDefaultError("壊れています");
  ASSERT_EQ(dialogs.shown.size(), 1u);
  EXPECT_EQ(dialogs.shown[0].kind, platform::DialogKind::kDefaultError);
  EXPECT_EQ(dialogs.shown[0].caption, "題名");
  EXPECT_EQ(dialogs.shown[0].text, "壊れています.");
  EXPECT_EQ(dialogs.shown[0].icon, platform::DialogIcon::kError);
  EXPECT_EQ(dialogs.shown[0].buttons, std::vector<std::string>{"OK"});
}

// A failure reads as the program says (it hands that in), what() until then.
TEST_F(GuiLayerTest, FailureInAHandlerGoesToTheDefaultErrorBox) {
  // Rethrowing is how the type behind an exception_ptr is found; the last branch also takes values
  // that are not std::exception, such as an int.
  const auto in_the_programs_words = [](std::exception_ptr failure) -> std::string {
    try {
      std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
      return "メモリが不足しています。";
    } catch (...) {
      return "不明なエラー";
    }
  };
  struct Case {
    void (*fail)();
    platform::FailureText describe;
    const char* shown;
  };
  // Without a describer a thrown int has no what(), so the text is empty and gets no stop, yet the
  // box still appears. A describer's words pass through the same full stop rule: one answer ends
  // in a full-width stop and stays as it is, the other gains ".".
  const Case cases[] = {
      {[] { throw std::runtime_error("だめ"); }, nullptr, "だめ."},
      {[] { throw 42; }, nullptr, ""},
      {[] { throw std::bad_alloc(); }, in_the_programs_words, "メモリが不足しています。"},
      {[] { throw 42; }, in_the_programs_words, "不明なエラー."},
  };
  for (const Case& c : cases) {
    platform::SetFailureText(c.describe);
    // A fresh recorder for each case keeps the count at one.
    testing_support::DialogRecorder dialogs;
    platform::RunHandler(c.fail);
    ASSERT_EQ(dialogs.shown.size(), 1u) << c.shown;
    EXPECT_EQ(dialogs.shown[0].kind, platform::DialogKind::kDefaultError);
    EXPECT_EQ(dialogs.shown[0].text, c.shown);
  }
  // The describer is a global setting; null brings back what() for the tests that follow.
  platform::SetFailureText(nullptr);
}

TEST_F(GuiLayerTest, FontFamiliesAreSortedWithoutRegardToCase) {
  const std::vector<std::string> families = platform::screen::FontFamilies();
  ASSERT_FALSE(families.empty());
  const auto lower = [](std::string s) {
    // Taking the character as unsigned matters: std::tolower is undefined for negative values,
    // which bytes above 7F would be where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  EXPECT_TRUE(std::is_sorted(
      families.begin(), families.end(),
      [&](const std::string& a, const std::string& b) { return lower(a) < lower(b); }));
  const std::string some = families.front();
  EXPECT_TRUE(platform::screen::HasFontFamily(some));
  // The lookup has to ignore case just as the sorting does.
  EXPECT_TRUE(platform::screen::HasFontFamily(lower(some)));
  EXPECT_FALSE(platform::screen::HasFontFamily("no such family"));
}

// The count runs 0, 0, 1, 0: ComSupportInitialize only prepares, InitializeApplication raises it,
// ComSupportFinalize lowers it. The second round skips the application's start-up, and the count
// must stay at 0 rather than fall to -1.
TEST(Com, InitialisationsBalanceThroughTheStartUpHook) {
  ASSERT_EQ(platform::ComInitCount(), 0);
  platform::ComSupportInitialize();
  EXPECT_EQ(platform::ComInitCount(), 0);  // only the application's start-up initialises
  platform::InitializeApplication();
  EXPECT_EQ(platform::ComInitCount(), 1);
  platform::ComSupportFinalize();
  EXPECT_EQ(platform::ComInitCount(), 0);
  // Without the start-up its finaliser has nothing to undo.
  platform::ComSupportInitialize();
  platform::ComSupportFinalize();
  EXPECT_EQ(platform::ComInitCount(), 0);
}

// Printer() is null outside the start-up and shutdown pair, so callers may only use the object in
// between.
TEST(Printers, ObjectExistsBetweenStartUpAndShutdown) {
  EXPECT_EQ(platform::Printer(), nullptr);
  platform::PrintersInitialize();
  EXPECT_NE(platform::Printer(), nullptr);
  platform::PrintersFinalize();
  EXPECT_EQ(platform::Printer(), nullptr);
}

}  // namespace
