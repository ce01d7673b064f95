/*
 * Answers the system queries through /proc, the C library's clock and the argv given to main.
 */
#include <ctime>
#include <system_error>

#include "SystemInternal.h"

namespace platform::system {

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  // The error_code overload reports failure without throwing, so a system without this link ends
  // up with an empty path.
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

LocalDate Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  // tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is January 2024.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// Only Windows has the version query; elsewhere it counts as failed.
OsVersion OperatingSystemVersion() { return {}; }

}  // namespace platform::system

namespace platform {

std::vector<std::filesystem::path> CommandLineArguments(int argc, char** argv) {
  std::vector<std::filesystem::path> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return arguments;
}

}  // namespace platform
