// The system's reason for an error, from Windows's own message tables.
#include "SystemErrors.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "LibTexts.h"

namespace {

TEST(SystemErrors, TheSystemsOwnWords) {
  // The tests run with a Japanese system language (Wine: LC_ALL=ja_JP.UTF-8).
  EXPECT_EQ("アクセスが拒否されました。", SystemErrors::Text(ERROR_ACCESS_DENIED));
  // Without the line break the tables end each text with.
  const std::string text = SystemErrors::Text(ERROR_FILE_NOT_FOUND);
  ASSERT_FALSE(text.empty());
  EXPECT_NE('\n', text.back());
  EXPECT_NE('\r', text.back());
  // A code without a text gives its number.
  EXPECT_EQ("1234567", SystemErrors::Text(1234567));
  // No handle left is said in our words, with what to do.
  EXPECT_EQ(LibTexts::kTooManyOpenFiles, SystemErrors::Text(ERROR_TOO_MANY_OPEN_FILES));
}

}  // namespace
