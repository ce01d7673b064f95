// The system's version-information functions. The file name reaches the
// system as the wide path it is (the ANSI form would lose what the code page
// lacks); values come from VerQueryValueA, so texts are in the ANSI code page.
#include "VersionInfo.h"

#include <windows.h>

#include <string>

namespace platform {

std::uint32_t GetFileVersionInfoSizeA(const std::filesystem::path& file_name,
                                      std::uint32_t* handle) {
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(file_name.c_str(), &ignored);
  if (handle != nullptr) *handle = 0;
  return size;
}

bool GetFileVersionInfoA(const std::filesystem::path& file_name, std::uint32_t handle,
                         std::uint32_t size, void* data) {
  if (data == nullptr) return false;
  return ::GetFileVersionInfoW(file_name.c_str(), handle, size, data) != FALSE;
}

bool VerQueryValueA(const void* block, std::string_view sub_block, const void** value,
                    std::uint32_t* len) {
  if (block == nullptr || value == nullptr || len == nullptr) return false;
  const std::string path(sub_block);
  void* found = nullptr;
  UINT found_len = 0;
  if (!::VerQueryValueA(block, path.c_str(), &found, &found_len)) return false;
  *value = found;
  *len = found_len;
  return true;
}

}  // namespace platform
