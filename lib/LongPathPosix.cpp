/*
 * Hands paths through unchanged and answers status and identity questions through the standard
 * library and stat, since no second form of a path is needed here.
 */
#include "LongPath.h"

#include <sys/stat.h>

namespace LongPath {

std::filesystem::path ForSystem(const std::filesystem::path& path) { return path; }

std::filesystem::file_status Status(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::status(path, ec);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

bool SameFile(int descriptor, const std::filesystem::path& path) {
  struct stat open {
  }, named{};
  // An inode number is unique only within its device, so both must match.
  return ::fstat(descriptor, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace LongPath
