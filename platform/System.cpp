/*
 * Puts a replaceable answer in front of the system's own: each getter here looks at its override
 * first and asks platform::system only when none is set. The overrides are plain statics without a
 * lock, so set them while no other thread is asking.
 */
#include "System.h"

#include <utility>

#include "SystemInternal.h"

namespace platform {

namespace {

// A static inside a function is built on first use, so the override is ready even for a caller
// running during static initialization.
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
  return system::ExecutablePath();
}

void SetExecutablePathForTesting(std::filesystem::path path) {
  ExecutablePathOverride() = std::move(path);
}

LocalDate Today() { return ClockOverride() ? ClockOverride()() : system::Today(); }

void SetClockForTesting(std::function<LocalDate()> clock) { ClockOverride() = std::move(clock); }

OsVersion OperatingSystemVersion() {
  return OsVersionOverride() ? *OsVersionOverride() : system::OperatingSystemVersion();
}

void SetOsVersionForTesting(std::optional<OsVersion> version) { OsVersionOverride() = version; }

}  // namespace platform
