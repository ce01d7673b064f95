/*
 * Turns a Windows error code into UTF-8 text: the system's UTF-16 message is copied, trimmed and
 * converted, and the decimal code stands in when no text is left.
 */
#include "SystemErrors.h"

#include <windows.h>

#include "LibTexts.h"

namespace SystemErrors {

std::string Text(int error) {
  if (error == ERROR_TOO_MANY_OPEN_FILES) return LibTexts::kTooManyOpenFiles;
  wchar_t* text = nullptr;
  // Language 0: the system's own choice, the user's language first.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(text, length) : std::wstring();
  // FormatMessageW allocated this buffer, so it is freed here, after `wide` has its copy.
  if (text != nullptr) ::LocalFree(text);
  // The system's texts end in a line break.
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  if (wide.empty()) return std::to_string(error);
  // The first call only measures; given an explicit length, it counts no terminating null, so
  // `utf8` fits exactly.
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                        nullptr, nullptr);
  return utf8;
}

}  // namespace SystemErrors
