// The system's reason for an error, in the language of the user's messages.
#include "SystemErrors.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "LibTexts.h"
#include "TextLines.h"

namespace {

// Sets the locale variables of the environment for one test and puts them
// back afterwards.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (auto& [name, value] : saved_) {
      if (const char* v = std::getenv(name)) value = v;
      unsetenv(name);
    }
  }
  ~LocaleEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name, value->c_str(), 1);
      } else {
        unsetenv(name);
      }
    }
  }
  void Set(const char* name, const char* value) { setenv(name, value, 1); }

 private:
  std::pair<const char*, std::optional<std::string>> saved_[4] = {
      {"LC_ALL", {}}, {"LC_MESSAGES", {}}, {"LANG", {}}, {"LANGUAGE", {}}};
};

// The Japanese locale and glibc's Japanese messages come from
// scripts/install-deps.sh.
void RequireJapaneseLocale() {
  const locale_t ja = newlocale(LC_MESSAGES_MASK, "ja_JP.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(ja, static_cast<locale_t>(0)) << "ja_JP.UTF-8 is missing: run scripts/install-deps.sh";
  freelocale(ja);
}

TEST(SystemErrors, FollowTheLanguageOfTheUsersMessages) {
  RequireJapaneseLocale();
  const struct {
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "Permission denied"},
      {nullptr, nullptr, "ja_JP.UTF-8", "許可がありません"},
      {nullptr, "ja_JP.UTF-8", "C", "許可がありません"},
      {nullptr, "C", "ja_JP.UTF-8", "Permission denied"},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", "Permission denied"},
      {"ja_JP.UTF-8", "C", "C", "許可がありません"},
      // A language that is not installed: the untranslated text.
      {nullptr, nullptr, "xx_YY.UTF-8", "Permission denied"},
  };
  for (const auto& c : cases) {
    LocaleEnvironment environment;
    if (c.lc_all) environment.Set("LC_ALL", c.lc_all);
    if (c.lc_messages) environment.Set("LC_MESSAGES", c.lc_messages);
    if (c.lang) environment.Set("LANG", c.lang);
    EXPECT_EQ(SystemErrors::Text(EACCES), c.expected)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_messages ? c.lc_messages : "-") << " "
        << (c.lang ? c.lang : "-");
  }
}

TEST(SystemErrors, LeaveTheProcessLocaleAlone) {
  RequireJapaneseLocale();
  LocaleEnvironment environment;
  environment.Set("LANG", "ja_JP.UTF-8");
  SystemErrors::Text(ENOENT);
  EXPECT_STREQ(setlocale(LC_ALL, nullptr), "C");
  EXPECT_EQ(uselocale(static_cast<locale_t>(0)), LC_GLOBAL_LOCALE);
}

TEST(SystemErrors, NameTheReasonInFileErrors) {
  RequireJapaneseLocale();
  LocaleEnvironment environment;
  environment.Set("LANG", "ja_JP.UTF-8");
  const std::filesystem::path missing =
      std::filesystem::path(testing::TempDir()) / "rpk-no-such-folder" / "f.rpk";
  try {
    TextLines::ReadLines(missing);
    FAIL() << "read a missing file";
  } catch (const TextLines::ReadError& e) {
    EXPECT_EQ(std::string(e.what()),
              "ファイル " + missing.string() +
                  " は開けません。 そのようなファイルやディレクトリはありません");
  }
}

// No descriptor left is said in our words with what to do, whatever the
// locale: the library's text would not tell the user about -j.
TEST(SystemErrors, NoDescriptorLeftInOurWords) {
  LocaleEnvironment environment;
  environment.Set("LC_ALL", "C");
  for (const int error : {EMFILE, ENFILE}) {
    EXPECT_EQ(LibTexts::kTooManyOpenFiles, SystemErrors::Text(error)) << error;
  }
}

}  // namespace
