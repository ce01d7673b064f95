// The system's own code page 932 tables, one character at a time: a character
// that the other side cannot hold, or a broken sequence, becomes one "?",
// never a look-alike (no best-fit mapping) and never the code page's default
// character "・".
#include "Cp932.h"

#include <windows.h>

#include "ShiftJis.h"

namespace Cp932 {

namespace {

constexpr UINT kCodePage = 932;

// The UTF-16 form of one whole character; empty when it is broken or
// unassigned.
std::wstring Widen(UINT code_page, std::string_view character) {
  wchar_t wide[4];
  const int length = ::MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, character.data(),
                                           static_cast<int>(character.size()), wide, 4);
  return length > 0 ? std::wstring(wide, static_cast<std::size_t>(length)) : std::wstring();
}

// Each character on its own; one that code page 932 cannot hold becomes "?",
// or, when `exact`, stops the conversion with `bad_offset` at it.
std::optional<std::string> Narrow(std::string_view utf8, bool exact, std::size_t& bad_offset) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = Utf8CharLength(utf8.substr(i));
    const std::wstring wide = Widen(CP_UTF8, utf8.substr(i, length));
    char bytes[4];
    BOOL lost = FALSE;
    const int count = wide.empty()
                          ? 0
                          : ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                                                  static_cast<int>(wide.size()), bytes,
                                                  sizeof bytes, nullptr, &lost);
    if (count <= 0 || lost) {
      if (exact) {
        bad_offset = i;
        return std::nullopt;
      }
      out.push_back('?');
    } else {
      out.append(bytes, static_cast<std::size_t>(count));
    }
    i += length;
  }
  return out;
}

}  // namespace

std::string FromUtf8(std::string_view utf8) {
  std::size_t unused = 0;
  return *Narrow(utf8, false, unused);
}

std::optional<std::string> FromUtf8Exact(std::string_view utf8, std::size_t& bad_offset) {
  return Narrow(utf8, true, bad_offset);
}

std::string ToUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3);
  for (std::size_t i = 0; i < cp932.size();) {
    const std::size_t length = ShiftJis::CharLength(cp932, i);
    const std::wstring wide = Widen(kCodePage, cp932.substr(i, length));
    i += length;
    char bytes[8];
    const int count =
        wide.empty() ? 0
                     : ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             bytes, sizeof bytes, nullptr, nullptr);
    if (count <= 0) {
      out.push_back('?');
    } else {
      out.append(bytes, static_cast<std::size_t>(count));
    }
  }
  return out;
}

}  // namespace Cp932
