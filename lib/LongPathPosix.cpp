#include "LongPath.h"

namespace LongPath {

std::filesystem::path ForSystem(const std::filesystem::path& path) { return path; }

std::filesystem::file_status Status(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::status(path, ec);
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace LongPath
