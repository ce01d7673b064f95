#include "Paths.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "PathText.h"

namespace {

using PathText::FromUtf8;
using PathText::ToUtf8;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

TEST(Paths, TargetPathFor) {
  struct Case {
    std::string source, target;
  };
  const Case cases[] = {
      {"/data/work.rpk", "/data/work.kvd"},
      {"/my.data/work", "/my.data/work.kvd"},
      {"/data/work.", "/data/work.kvd"},
      {"/data/.rpk", "/data/.kvd"},
      {"work.2011.rpk", "work.2011.kvd"},
      {"work", "work.kvd"},
      {"/home/u/予定表.rpk", "/home/u/予定表.kvd"},
      // Windows separators are ordinary bytes of a POSIX file name.
      {"C:\\my.data\\work", kWindows ? "C:\\my.data\\work.kvd" : "C:\\my.kvd"},
      {"C:my.rpk", "C:my.kvd"},
      {"C:\\data\\work.rpk", "C:\\data\\work.kvd"},
      {"C:\\data\\work.", "C:\\data\\work.kvd"},
      // No byte of "表" can pose as "\\" in a wide or a UTF-8 path.
      {"C:\\表\\work", "C:\\表\\work.kvd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.target, ToUtf8(conversion::TargetPathFor(FromUtf8(c.source)))) << c.source;
  }
}

TEST(Paths, HeaderNameInCodePage932) {
  const std::pair<std::string, std::string> cases[] = {
      {"予定表.rpk", "\x97\x5C\x92\xE8\x95\x5C"},
      {"work.2011.rpk", "work.2011"},
      {".rpk", ""},
      {"work", "work"},
      {"é€😀.rpk", "???"},
      {"ｱ.rpk", "\xB1"},
      // The system's tables map only the full-width tilde to 81 60; the wave
      // dash that Linux input methods type has no place in them.
      {"～〜.rpk", kWindows ? "\x81\x60?" : "\x81\x60\x81\x60"},
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(expected, conversion::HeaderName(FromUtf8(source))) << source;
  }
}

// Windows names have their own rules: "\" and ":" separate, "/" does not
// (the library's ExtractBaseName); a POSIX name may hold any byte but "/".
TEST(Paths, HeaderNameOfPlatformNames) {
  const std::pair<std::string, std::string> cases[] = {
#ifdef _WIN32
      {"C:\\data\\work.rpk", "work"},   {"C:work.rpk", "work"},
      {"C:\\my.data\\work", "work"},    {"C:/data/work.rpk", "/data/work"},
      {"C:\\data\\表.rpk", "\x95\x5C"},
#else
      {"/home/u/予定表.rpk", "\x97\x5C\x92\xE8\x95\x5C"},
      {"/my.data/work", "work"},
      {"C:\\data\\work.rpk", "C:\\data\\work"},
      // Not UTF-8: the bytes of a name in code page 932 (テスト), kept.
      {"\x83\x65\x83\x58\x83\x67.rpk", "\x83\x65\x83\x58\x83\x67"},
      {"bad\xFFname", "bad\xFFname"},
      {"\x83\x65\r\n.rpk", "\x83\x65??"},
      {"two\r\nlines.rpk", "two??lines"},
#endif
  };
  for (const auto& [source, expected] : cases) {
    EXPECT_EQ(expected, conversion::HeaderName(FromUtf8(source))) << source;
  }
}

}  // namespace
