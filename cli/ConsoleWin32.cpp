#include "Console.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace cli {

namespace {

std::string Utf8(const wchar_t* wide) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), size, nullptr, nullptr);
  utf8.pop_back();  // the terminating NUL
  return utf8;
}

std::wstring Wide(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int length = static_cast<int>(utf8.size());
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, wide.data(), size);
  return wide;
}

// The console behind `stream`, or null when it goes to a file or pipe.
HANDLE ConsoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
  return handle;
}

// Text for a file or pipe, in the code page the console shows (what "type"
// and other programs there expect): "chcp 65001" gives UTF-8.
std::string InCodePage(const std::wstring& wide) {
  if (wide.empty()) return {};
  UINT code_page = ::GetConsoleOutputCP();
  if (code_page == 0) code_page = ::GetACP();
  const int length = static_cast<int>(wide.size());
  // No best fit: a character the code page lacks becomes "?", not a
  // look-alike (an "e" for an "é").
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  const char* fallback = "?";
  if (code_page == CP_UTF8 || code_page == CP_UTF7) {
    flags = 0;
    fallback = nullptr;
  }
  int size =
      ::WideCharToMultiByte(code_page, flags, wide.data(), length, nullptr, 0, fallback, nullptr);
  if (size == 0) {
    // A code page that takes neither (some of the ISO-2022 ones).
    flags = 0;
    fallback = nullptr;
    size = ::WideCharToMultiByte(code_page, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(code_page, flags, wide.data(), length, bytes.data(), size, fallback,
                        nullptr);
  return bytes;
}

}  // namespace

std::vector<std::string> Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(Utf8(wide[i]));
  ::LocalFree(wide);
  return args;
}

bool AsksForHelp(std::string_view argument) { return argument == "/?"; }

void PrepareStreams() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (const HANDLE console = ConsoleOf(stderr)) {
    DWORD mode = 0;
    ::GetConsoleMode(console, &mode);
    ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

// The C runtime's _isatty says yes to any character device (NUL among
// them); only a console can show the progress line.
bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

void WriteText(std::FILE* stream, std::string_view utf8) {
  const HANDLE console = ConsoleOf(stream);
  if (console != nullptr) {
    std::fflush(stream);
    const std::wstring wide = Wide(utf8);
    DWORD written = 0;
    ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  std::wstring lines;
  for (const wchar_t c : Wide(utf8)) {
    if (c == L'\n') lines += L'\r';
    lines += c;
  }
  const std::string bytes = InCodePage(lines);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

}  // namespace cli
