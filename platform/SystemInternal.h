// The system's own answers behind System.h, one definition per system
// (SystemPosix.cpp, SystemWin32.cpp); System.cpp puts the test seams in front.
#pragma once

#include "System.h"

namespace platform::system {

std::filesystem::path ExecutablePath();
LocalDate Today();
OsVersion OperatingSystemVersion();

}  // namespace platform::system
