// Which encoding a source's bytes are in. Sources are Shift-JIS (code page
// 932), but a file once saved by a current editor is often UTF-8 or UTF-16,
// and the rules would read its bytes as Shift-JIS and mangle it without a
// word. The rule is strict in the direction that matters: a Shift-JIS text
// is never taken for anything else (see docs/design.md for the reasoning and
// the measured figures).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

enum class Encoding {
  kShiftJis,
  kUtf8,     // with or without a byte-order mark
  kUtf16LE,  // with a byte-order mark
  kUtf16BE,  // with a byte-order mark
};

// The encoding's name as the user knows it: "UTF-8", "UTF-16 LE", ...
std::string_view EncodingName(Encoding encoding);

// The encoding that a byte-order mark at the start of `head` (the file's
// first bytes, at least 3 where the file has them) announces, or kShiftJis
// without one. No Shift-JIS text begins with FF FE or FE FF (neither byte
// occurs in code page 932), nor in practice with EF BB BF (an unassigned
// character followed by a half-width katakana).
Encoding EncodingFromMark(std::string_view head);

// The length of the byte-order mark of `encoding` (0 for Shift-JIS).
std::size_t MarkLength(Encoding encoding);

// Watches a text block by block and tells whether it is UTF-8 rather than
// Shift-JIS: entirely valid UTF-8 (no overlong forms, no surrogates) and
// holding at least two characters of the Japanese ranges in UTF-8 form
// (U+3000 to U+9FFF, U+FF00 to U+FFEF), one of them kana, Japanese
// punctuation or a full-width form. Real Shift-JIS Japanese has kana or
// punctuation (lead bytes 0x81 to 0x84), which never start a UTF-8 sequence,
// so the watch gives up on it within its first such character; a text of
// rare kanji and half-width katakana alone can look like a UTF-8 kanji or
// two, hardly ever like kana as well.
class Utf8Watch {
 public:
  void Feed(std::string_view bytes);
  // Only after the last Feed: a sequence cut at the end is not UTF-8.
  bool IsUtf8() const { return IsValid() && japanese_ >= 2 && kana_; }
  bool IsValid() const { return valid_ && pending_ == 0; }
  // Where the text stopped being UTF-8: the offset of the sequence that
  // breaks it (or of the cut sequence at the end).
  std::size_t BrokenAt() const { return start_; }

 private:
  bool valid_ = true;
  std::size_t offset_ = 0;  // bytes fed so far
  std::size_t start_ = 0;   // where the current (or breaking) sequence starts
  int japanese_ = 0;        // counted up to 2
  bool kana_ = false;
  int pending_ = 0;  // continuation bytes still expected
  char32_t code_ = 0;
  char32_t minimum_ = 0;  // the smallest code point the sequence may give
};

// UTF-16 bytes (no mark) as UTF-8. A lone surrogate or an odd last byte
// stops it: returns nullopt and sets `bad_offset` to its byte offset.
std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool big_endian,
                                       std::size_t& bad_offset);

// Whether `bytes` is entirely valid UTF-8; where not, `bad_offset` is the
// offset of the first byte that breaks it.
bool IsValidUtf8(std::string_view bytes, std::size_t& bad_offset);

}  // namespace conversion
