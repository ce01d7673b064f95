// ShiftJis: the byte-string core the converter's rules stand on, for code
// page 932 text.
//
// Texts are byte strings; positions count bytes. A lead byte (0x81-0x9F,
// 0xE0-0xFC) takes the next byte with it, whatever that byte is, so a match
// never starts on the second byte of a double-byte character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ShiftJis {

constexpr bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// Whether data[at] starts a character, given that data[known] does (known
// <= at): lead-range bytes pair up behind a boundary, so the run of them
// right before `at`, back to `known`, must have even length. The byte before
// such a run ends a character, whatever it is. Callers move `known` forward
// as they learn boundaries, so a long run of lead bytes is not walked again
// for every candidate.
constexpr bool StartsCharacter(const char* data, std::size_t known, std::size_t at) {
  std::size_t run = at;
  while (run > known && IsLeadByte(static_cast<unsigned char>(data[run - 1]))) --run;
  return (at - run) % 2 == 0;
}

// Byte length of the character that starts at text[i]: 2 for a lead byte that
// has a byte behind it, else 1.
constexpr std::size_t CharLength(std::string_view text, std::size_t i) {
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// 0-based offset of the first occurrence of pattern in text at or after
// `from`, or npos. `from` must be a character boundary of text.
std::size_t FindText(std::string_view text, std::string_view pattern, std::size_t from = 0);

// 1-based position of the first occurrence of Pattern in Text; 0 when there is
// none or when either is empty.
std::size_t TextPos(std::string_view pattern, std::string_view text);

// Every occurrence of old_pattern replaced by new_pattern, left to right,
// never overlapping, never searching the inserted text again. An empty
// old_pattern leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view old_pattern,
                       std::string_view new_pattern);

// ReplaceAll appending to `out`, so hot loops can reuse one buffer.
void AppendReplaced(std::string& out, std::string_view text, std::string_view old_pattern,
                    std::string_view new_pattern);

}  // namespace ShiftJis
