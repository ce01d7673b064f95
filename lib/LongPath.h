// The form of a path that the system's file functions take. On Windows a
// name without its folder is rejected by some of them (ReplaceFileW under
// Wine), and a path of MAX_PATH characters or more is refused unless it is
// given as "\\?\C:\...". One implementation per system (LongPathPosix.cpp,
// LongPathWin32.cpp).
#pragma once

#include <filesystem>
#include <system_error>

namespace LongPath {

// Windows: the full path (relative names resolved against the current
// folder, "/" turned into "\", "." and ".." removed), with the "\\?\" (or
// "\\?\UNC\") prefix when it is too long for the plain form; a device name
// (NUL, CON) stays the device. Elsewhere the path as it is. For the system
// only: messages name the path as the user gave it.
std::filesystem::path ForSystem(const std::filesystem::path& path);

// std::filesystem::status of `path`, also for a path too long for the plain
// form (the C runtime's stat refuses the prefixed form).
std::filesystem::file_status Status(const std::filesystem::path& path, std::error_code& ec);

// Whether `a` and `b` name the same existing file (std::filesystem::
// equivalent, false on any error), also for paths too long for the plain
// form.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the file open as the C runtime's `descriptor` is the existing file
// `path` names (false on any error), also for a path too long for the plain
// form.
bool SameFile(int descriptor, const std::filesystem::path& path);

}  // namespace LongPath
