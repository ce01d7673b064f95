#include "System.h"

#include <ctime>
#include <system_error>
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

}  // namespace

std::filesystem::path ExecutablePath() {
  if (!ExecutablePathOverride().empty()) return ExecutablePathOverride();
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

void SetExecutablePathForTesting(std::filesystem::path path) {
  ExecutablePathOverride() = std::move(path);
}

LocalDate Today() {
  if (ClockOverride()) return ClockOverride()();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void SetClockForTesting(std::function<LocalDate()> clock) { ClockOverride() = std::move(clock); }

OsVersion OperatingSystemVersion() {
  // Only Windows has the version query; elsewhere it counts as failed.
  return OsVersionOverride().value_or(OsVersion{});
}

void SetOsVersionForTesting(std::optional<OsVersion> version) { OsVersionOverride() = version; }

}  // namespace platform
