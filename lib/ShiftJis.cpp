#include "ShiftJis.h"

#include <cstring>

namespace ShiftJis {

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

}  // namespace ShiftJis
