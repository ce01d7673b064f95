// Services of the operating system that the library units need, free of any
// window toolkit. Implemented per platform in System*.cpp.
#pragma once

#include <filesystem>

namespace platform {

// Full path of the running executable; empty when the system cannot tell.
std::filesystem::path ExecutablePath();

}  // namespace platform
