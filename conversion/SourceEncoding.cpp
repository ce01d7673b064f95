/*
 * Tells a source's encoding from its byte-order mark or from the bytes themselves, and turns
 * UTF-16 into UTF-8. Utf8Watch decodes block by block, carrying an unfinished sequence and the
 * running offset from one Feed to the next, so blocks may cut a character anywhere. IsValidUtf8 is
 * one such watch fed once, while Utf16ToUtf8 works on its own.
 */
#include "SourceEncoding.h"

namespace conversion {

namespace {

bool IsFullWidthOrKana(char32_t code) {
  return (code >= 0x3000 && code <= 0x30FF) || (code >= 0xFF00 && code <= 0xFFEF);
}

bool IsJapanese(char32_t code) {
  return IsFullWidthOrKana(code) || (code >= 0x3400 && code <= 0x9FFF);
}

}  // namespace

std::string_view EncodingName(Encoding encoding) {
  switch (encoding) {
    case Encoding::kShiftJis:
      return "Shift-JIS";
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kUtf16LE:
      return "UTF-16 LE";
    case Encoding::kUtf16BE:
      return "UTF-16 BE";
  }
  return {};
}

Encoding EncodingFromMark(std::string_view head) {
  if (head.starts_with("\xEF\xBB\xBF")) return Encoding::kUtf8;
  if (head.starts_with("\xFF\xFE")) return Encoding::kUtf16LE;
  if (head.starts_with("\xFE\xFF")) return Encoding::kUtf16BE;
  // Also the answer for UTF-8 without a mark, which takes a Utf8Watch to recognise.
  return Encoding::kShiftJis;
}

std::size_t MarkLength(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      // The enum does not tell marked from unmarked UTF-8, so this holds only where the mark was
      // really found.
      return 3;
    case Encoding::kUtf16LE:
    case Encoding::kUtf16BE:
      return 2;
    case Encoding::kShiftJis:
      break;
  }
  return 0;
}

void Utf8Watch::Feed(std::string_view bytes) {
  std::size_t i = 0;
  for (; valid_ && i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (pending_ > 0) {
      if ((byte & 0xC0) != 0x80) {
        valid_ = false;
        break;
      }
      code_ = (code_ << 6) | (byte & 0x3F);
      if (--pending_ == 0) {
        // The lead byte's minimum catches overlong forms: E0 80 80 gives 0, below 0x800. F4 90 80
        // 80 gives 0x110000, past the last code point.
        if (code_ < minimum_ || code_ > 0x10FFFF || (code_ >= 0xD800 && code_ <= 0xDFFF)) {
          valid_ = false;
          break;
        }
        if (IsJapanese(code_) && japanese_ < 2) ++japanese_;
        if (IsFullWidthOrKana(code_)) kana_ = true;
      }
      continue;
    }
    // Stays put while continuation bytes follow, so BrokenAt gives the lead byte: for E3 81 41 at
    // the start that is 0, not 2.
    start_ = offset_ + i;
    if (byte < 0x80) {
      // ASCII, the common case: a run of it at once.
      while (i + 1 < bytes.size() && static_cast<unsigned char>(bytes[i + 1]) < 0x80) ++i;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      pending_ = 1, code_ = byte & 0x1F, minimum_ = 0x80;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      pending_ = 2, code_ = byte & 0x0F, minimum_ = 0x800;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      pending_ = 3, code_ = byte & 0x07, minimum_ = 0x10000;
    } else {
      // Stray continuation bytes, C0 and C1 (overlong only) and F5 and above.
      valid_ = false;
    }
  }
  offset_ += bytes.size();
}

bool IsValidUtf8(std::string_view bytes, std::size_t& bad_offset) {
  Utf8Watch watch;
  watch.Feed(bytes);
  if (watch.IsValid()) return true;
  bad_offset = watch.BrokenAt();
  return false;
}

std::optional<std::string> Utf16ToUtf8(std::string_view bytes, bool big_endian,
                                       std::size_t& bad_offset) {
  auto unit = [&](std::size_t at) -> char32_t {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return big_endian ? (first << 8 | second) : (second << 8 | first);
  };
  std::string out;
  // A unit gives at most 3 bytes and a surrogate pair 4 from two units, so the string never has to
  // grow.
  out.reserve(bytes.size() / 2 * 3);
  for (std::size_t at = 0; at < bytes.size();) {
    if (at + 2 > bytes.size()) {
      bad_offset = at;
      return std::nullopt;
    }
    char32_t code = unit(at);
    std::size_t length = 2;
    if (code >= 0xD800 && code <= 0xDBFF && at + 4 <= bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // For example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        length = 4;
      }
    }
    // A joined pair is past this range by now, so what is left is a surrogate without its partner.
    if (code >= 0xD800 && code <= 0xDFFF) {
      bad_offset = at;
      return std::nullopt;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
    at += length;
  }
  return out;
}

}  // namespace conversion
