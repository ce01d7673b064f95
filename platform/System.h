// Services of the operating system that the library units need, free of any
// window toolkit, with seams for tests (System.cpp). The system's own answers
// come from SystemPosix.cpp or SystemWin32.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Full path of the running executable; empty when the system cannot tell.
std::filesystem::path ExecutablePath();

// Makes ExecutablePath() answer `path` instead; an empty path restores the
// real one. For tests that place files beside "the executable".
void SetExecutablePathForTesting(std::filesystem::path path);

// The arguments the program was started with, after its own name, as paths:
// on Windows from the system's wide command line (main's `argv` holds them
// in the ANSI code page, losing what it cannot hold), elsewhere the bytes of
// `argv`.
std::vector<std::filesystem::path> CommandLineArguments(int argc, char** argv);

// A calendar date of the local time zone.
struct LocalDate {
  std::int32_t year = 0;
  std::int32_t month = 0;
  std::int32_t day = 0;
};

// Today's date in local time.
LocalDate Today();

// Makes Today() ask `clock` instead; an empty function restores the system
// clock.
void SetClockForTesting(std::function<LocalDate()> clock);

// The operating-system version as the system reported it at process start.
// All zero when the query failed, and always outside Windows (no such query).
struct OsVersion {
  std::uint32_t platform_id = 0;  // 2 for the NT family
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

OsVersion OperatingSystemVersion();

// Makes OperatingSystemVersion() answer `version`; nullopt restores the real
// answer.
void SetOsVersionForTesting(std::optional<OsVersion> version);

}  // namespace platform
