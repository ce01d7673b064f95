#include "Cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

TEST(Cp932, BothWays) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"work.2011", "work.2011"},
      {"予定表", "\x97\x5C\x92\xE8\x95\x5C"},
      {"～", "\x81\x60"},
      {"ｱ", "\xB1"},
  };
  for (const auto& [utf8, cp932] : cases) {
    EXPECT_EQ(cp932, Cp932::FromUtf8(utf8)) << utf8;
    EXPECT_EQ(utf8, Cp932::ToUtf8(cp932)) << utf8;
  }
}

TEST(Cp932, WhatTheOtherSideCannotHoldBecomesAQuestionMark) {
  EXPECT_EQ("?a???", Cp932::FromUtf8("é"
                                     "a€😀\xFF"));
  EXPECT_EQ("a??", Cp932::FromUtf8("a\xE3\x81"));  // a sequence cut short: each byte
  EXPECT_EQ("x?y", Cp932::ToUtf8("x\x85\x40y"));   // an unassigned double-byte code
  EXPECT_EQ("x?", Cp932::ToUtf8("x\x81"));         // a lead byte at the very end
}

}  // namespace
