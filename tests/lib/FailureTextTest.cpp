#include "FailureText.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace {

// Only failures that carry a message of ours pass it through; the C++
// library's English texts never reach the user.
TEST(FailureText, WhatTheUserReads) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    std::string expected;
  };
  const Case cases[] = {
      {"out of memory", std::make_exception_ptr(std::bad_alloc()), "メモリが不足しています。"},
      {"broken invariant", std::make_exception_ptr(std::logic_error("a part of a line")),
       "プログラムの内部エラーが発生しました。"},
      {"index out of range (a logic error)", std::make_exception_ptr(std::out_of_range("at")),
       "プログラムの内部エラーが発生しました。"},
      {"a message of ours", std::make_exception_ptr(std::runtime_error("ファイルがありません")),
       "ファイルがありません"},
      {"not an exception class", std::make_exception_ptr(42), "不明なエラーが発生しました"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, FailureText::Of(c.failure)) << c.name;
}

}  // namespace
