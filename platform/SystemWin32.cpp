#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>

#include "SystemInternal.h"

namespace platform::system {

namespace {

OsVersion QueryOsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // The manifest declares Windows 10 and 11, so the answer is the real
  // version rather than the 6.2 given to programs that declare nothing.
  if (!::GetVersionExW(&info)) return {};
  return {info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion};
}

// Read once, as the process starts: the answer cannot change while it runs.
const OsVersion kStartVersion = QueryOsVersion();

}  // namespace

std::filesystem::path ExecutablePath() {
  // The path may be longer than MAX_PATH; a full buffer means it was cut.
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) {
      buffer.resize(length);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

LocalDate Today() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

OsVersion OperatingSystemVersion() { return kStartVersion; }

}  // namespace platform::system

namespace platform {

std::vector<std::filesystem::path> CommandLineArguments(int, char**) {
  std::vector<std::filesystem::path> arguments;
  int count = 0;
  // The same splitting as the C runtime's: quotes and backslashes.
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(words[i]);
  LocalFree(words);
  return arguments;
}

}  // namespace platform
