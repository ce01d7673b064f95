#include "Paths.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Paths, TargetPathFor) {
  const std::pair<std::string, std::string> cases[] = {
      {"/data/work.rpk", "/data/work.kvd"},
      {"/my.data/work", "/my.data/work.kvd"},
      {"/data/work.", "/data/work.kvd"},
      {"/data/.rpk", "/data/.kvd"},
      {"work.2011.rpk", "work.2011.kvd"},
      {"work", "work.kvd"},
      {"/home/u/予定表.rpk", "/home/u/予定表.kvd"},
      // Windows separators are ordinary bytes of a POSIX file name.
      {"C:\\data\\work", "C:\\data\\work.kvd"},
  };
  for (const auto& [source, target] : cases) {
    EXPECT_EQ(target, conversion::TargetPathFor(source).native()) << source;
  }
}

TEST(Paths, HeaderNameInCodePage932) {
  const std::pair<std::string, std::string> cases[] = {
      {"/home/u/予定表.rpk", "\x97\x5C\x92\xE8\x95\x5C"},
      {"/data/work.2011.rpk", "work.2011"},
      {"/data/.rpk", ""},
      {"/my.data/work", "work"},
      {"～〜.rpk", "\x81\x60\x81\x60"},  // both tildes of Japanese names
      {"é€😀.rpk", "???"},
      {"bad\xFFname", "bad?name"},
      {"ｱ.rpk", "\xB1"},
      {"two\r\nlines.rpk", "two??lines"},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(expected, conversion::HeaderName(source)) << source;
  }
}

}  // namespace
