// Code page 932 to and from UTF-8, for the few texts that cross between the
// file system or the window (UTF-8) and the data (code page 932).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Cp932 {

// Byte length of the UTF-8 character at the start of a non-empty text, by its
// lead and continuation bytes; 1 for a broken sequence, which then gives one
// "?" per byte.
constexpr std::size_t Utf8CharLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  }
  if (length > text.size()) return 1;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

// A character the other side cannot hold, or a broken sequence, becomes "?".
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view cp932);

// Valid UTF-8 as code page 932, every character kept: where one has no place
// in code page 932, returns nullopt with `bad_offset` at its first byte.
std::optional<std::string> FromUtf8Exact(std::string_view utf8, std::size_t& bad_offset);

}  // namespace Cp932
