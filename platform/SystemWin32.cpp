#include "System.h"

#include <windows.h>

#include <string>
#include <utility>

namespace platform {

namespace {

std::filesystem::path& ExecutablePathOverride() {
  static std::filesystem::path path;
  return path;
}

std::function<LocalDate()>& ClockOverride() {
  static std::function<LocalDate()> clock;
  return clock;
}

std::optional<OsVersion>& OsVersionOverride() {
  static std::optional<OsVersion> version;
  return version;
}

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
  if (!ExecutablePathOverride().empty()) return ExecutablePathOverride();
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

void SetExecutablePathForTesting(std::filesystem::path path) {
  ExecutablePathOverride() = std::move(path);
}

LocalDate Today() {
  if (ClockOverride()) return ClockOverride()();
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay};
}

void SetClockForTesting(std::function<LocalDate()> clock) { ClockOverride() = std::move(clock); }

OsVersion OperatingSystemVersion() { return OsVersionOverride().value_or(kStartVersion); }

void SetOsVersionForTesting(std::optional<OsVersion> version) { OsVersionOverride() = version; }

}  // namespace platform
