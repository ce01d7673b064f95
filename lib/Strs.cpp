#include "Strs.h"

#include <cstring>

namespace Strs {

std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from) {
  if (pattern.empty() || text.size() < pattern.size()) return std::string_view::npos;
  const std::size_t last = text.size() - pattern.size();
  const char first = pattern.front();
  const char* data = text.data();
  std::size_t i = from;
  while (i <= last) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (data[i] == first && std::memcmp(data + i, pattern.data(), pattern.size()) == 0) return i;
    i += IsLeadByte(b) ? 2 : 1;
  }
  return std::string_view::npos;
}

std::size_t TextPos(std::string_view pattern, std::string_view text) {
  const std::size_t at = FindText(text, pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

void AppendReplaced(std::string& out, std::string_view text, std::string_view old_pattern,
                    std::string_view new_pattern) {
  std::size_t rest = 0;
  for (std::size_t at; (at = FindText(text, old_pattern, rest)) != std::string_view::npos;) {
    out.append(text, rest, at - rest);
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

}  // namespace Strs
