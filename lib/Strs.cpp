#include "Strs.h"

#include <cstring>
#include <span>

namespace Strs {

std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  const char* const data = text.data();
  const std::size_t end = text.size() - pattern.size() + 1;  // candidates lie before this
  // Each byte is looked at a bounded number of times, so long runs of lead
  // bytes stay linear.
  // Occurrences may stand close together (a line of nothing else): the
  // byte at hand is tried before a call to memchr, and the few bytes of a
  // pattern are compared in place.
  const char first = pattern.front();
  std::size_t known = from;
  for (std::size_t pos = from; pos < end;) {
    std::size_t j = pos;
    if (data[pos] != first) {
      const auto* hit = static_cast<const char*>(std::memchr(data + pos, first, end - pos));
      if (hit == nullptr) break;
      j = static_cast<std::size_t>(hit - data);
    }
    if (StartsCharacter(data, known, j)) {
      std::size_t k = 1;
      while (k < pattern.size() && data[j + k] == pattern[k]) ++k;
      if (k == pattern.size()) return j;
      known = j;
    } else {
      known = j + 1;  // j is a second byte, so a character starts behind it
    }
    pos = j + 1;
  }
  return std::string_view::npos;
}

std::size_t TextPos(std::string_view pattern, std::string_view text) {
  const std::size_t at = FindText(text, pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

void AppendReplaced(std::string& out, std::string_view text, std::string_view old_pattern,
                    std::string_view new_pattern) {
  if (old_pattern.empty()) {
    out.append(text);
    return;
  }
  std::size_t rest = 0;
  for (;;) {
    // `rest` is a character boundary: an occurrence right there needs no
    // search (occurrences may follow each other on a whole line).
    std::size_t at = rest;
    if (rest >= text.size() || text[rest] != old_pattern.front() ||
        text.substr(rest, old_pattern.size()) != old_pattern) {
      at = FindText(text, old_pattern, rest);
      if (at == std::string_view::npos) break;
    }
    if (at > rest) out.append(text.data() + rest, at - rest);
    out.append(new_pattern);
    rest = at + old_pattern.size();
  }
  out.append(text, rest);
}

std::string ReplaceAll(std::string_view text, std::string_view old_pattern,
                       std::string_view new_pattern) {
  std::string result;
  result.reserve(text.size());
  AppendReplaced(result, text, old_pattern, new_pattern);
  return result;
}

using namespace std::string_view_literals;

constinit std::array<std::string_view, 10> EmphasisMarks = {
    "\x81\x41"sv,  // 、
    "\x81\x9B"sv,  // ○
    "\x81\x9C"sv,  // ●
    "\x81\xA3"sv,  // ▲
    "\x81\xA2"sv,  // △
    "\x81\x9D"sv,  // ◎
    "\x81\x9D"sv,  // ◎
    "\x81\x41"sv,  // 、
    ""sv,          // (empty)
    ""sv,          // (empty)
};

constinit std::array<std::string_view, 10> EmphasisNotes = {
    "\x81\x76\x82\xC9\x96\x54\x93\x5F\x81\x6E"sv,                          // 」に傍点］
    "\x81\x76\x82\xC9\x94\x92\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,          // 」に白丸傍点］
    "\x81\x76\x82\xC9\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,                  // 」に丸傍点］
    "\x81\x76\x82\xC9\x8D\x95\x8E\x4F\x8A\x70\x96\x54\x93\x5F\x81\x6E"sv,  // 」に黒三角傍点］
    "\x81\x76\x82\xC9\x94\x92\x8E\x4F\x8A\x70\x96\x54\x93\x5F\x81\x6E"sv,  // 」に白三角傍点］
    "\x81\x76\x82\xC9\x93\xF1\x8F\x64\x8A\xDB\x96\x54\x93\x5F\x81\x6E"sv,  // 」に二重丸傍点］
    "\x81\x76\x82\xC9\x8E\xD6\x82\xCC\x96\xDA\x96\x54\x93\x5F\x81\x6E"sv,  // 」に蛇の目傍点］
    "\x81\x76\x82\xC9\x94\x92\x83\x53\x83\x7D\x96\x54\x93\x5F\x81\x6E"sv,  // 」に白ゴマ傍点］
    "\x81\x76\x82\xC9\x96\x54\x90\xFC\x81\x6E"sv,                          // 」に傍線］
    "\x81\x76\x82\xC9\x93\xF1\x8F\x64\x96\x54\x90\xFC\x81\x6E"sv,          // 」に二重傍線］
};

constinit std::string_view BlankText;

// The digit tables stand twice in the program; each pair is made from one
// source.
constexpr std::array<std::string_view, 10> kFullWidthDigits = {
    "\x82\x4F"sv,  // ０
    "\x82\x50"sv,  // １
    "\x82\x51"sv,  // ２
    "\x82\x52"sv,  // ３
    "\x82\x53"sv,  // ４
    "\x82\x54"sv,  // ５
    "\x82\x55"sv,  // ６
    "\x82\x56"sv,  // ７
    "\x82\x57"sv,  // ８
    "\x82\x58"sv,  // ９
};

constexpr std::array<std::string_view, 10> kKanjiDigits = {
    "\x81\x5A"sv,  // 〇
    "\x88\xEA"sv,  // 一
    "\x93\xF1"sv,  // 二
    "\x8E\x4F"sv,  // 三
    "\x8E\x6C"sv,  // 四
    "\x8C\xDC"sv,  // 五
    "\x98\x5A"sv,  // 六
    "\x8E\xB5"sv,  // 七
    "\x94\xAA"sv,  // 八
    "\x8B\xE3"sv,  // 九
};

constinit std::array<std::string_view, 10> FullWidthDigits = kFullWidthDigits;

constinit std::array<std::string_view, 10> KanjiDigits = kKanjiDigits;

constinit std::array<std::string_view, 8> KanjiFactors = {
    "\x93\xF1"sv,  // 二
    "\x8E\x4F"sv,  // 三
    "\x8E\x6C"sv,  // 四
    "\x8C\xDC"sv,  // 五
    "\x98\x5A"sv,  // 六
    "\x8E\xB5"sv,  // 七
    "\x94\xAA"sv,  // 八
    "\x8B\xE3"sv,  // 九
};

constinit std::array<std::string_view, 4> KanjiPlaceUnits = {
    ""sv,          // (empty)
    "\x8F\x5C"sv,  // 十
    "\x95\x53"sv,  // 百
    "\x90\xE7"sv,  // 千
};

constinit std::array<std::string_view, 18> KanjiGroupUnits = {
    ""sv,                                  // (empty)
    "\x96\x9C"sv,                          // 万
    "\x89\xAD"sv,                          // 億
    "\x92\x9B"sv,                          // 兆
    "\x8B\x9E"sv,                          // 京
    "\x9A\xB4"sv,                          // 垓
    "\x9E\x60"sv,                          // 杼
    "\x8F\xF5"sv,                          // 穣
    "\x8D\x61"sv,                          // 溝
    "\x8A\xC0"sv,                          // 澗
    "\x90\xB3"sv,                          // 正
    "\x8D\xDA"sv,                          // 載
    "\x8B\xC9"sv,                          // 極
    "\x8D\x50\x89\xCD\x8D\xB9"sv,          // 恒河沙
    "\x88\xA2\x91\x6D\x8B\x5F"sv,          // 阿僧祇
    "\x93\xDF\x97\x52\x91\xBC"sv,          // 那由他
    "\x95\x73\x89\xC2\x8E\x76\x8B\x63"sv,  // 不可思議
    "\x96\xB3\x97\xCA\x91\xE5\x90\x94"sv,  // 無量大数
};

constinit std::array<std::string_view, 3> UrlPrefixes = {
    "http://"sv,
    "https://"sv,
    "file://"sv,
};

constinit std::array<std::string_view, 10> FullWidthDigits2 = kFullWidthDigits;

constinit std::array<std::string_view, 10> KanjiDigits2 = kKanjiDigits;

constinit KvTypes::TBooleans StrFlags;

void Finalize() {
  KvTypes::TBooleans().swap(StrFlags);
  BlankText = {};
  const std::span<std::string_view> tables[] = {
      EmphasisMarks,   EmphasisNotes,   FullWidthDigits, KanjiDigits,      KanjiFactors,
      KanjiPlaceUnits, KanjiGroupUnits, UrlPrefixes,     FullWidthDigits2, KanjiDigits2,
  };
  for (std::span<std::string_view> table : tables) {
    for (std::string_view& entry : table) entry = {};
  }
}

}  // namespace Strs
