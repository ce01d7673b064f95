#include "SourceFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "LongPath.h"
#include "SystemErrors.h"
#include "TextLines.h"

namespace TextLines {

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Reads until `size` bytes are in or the file ends: from the file pointer
// on, or from `*offset` on where one is given.
std::size_t ReadFully(HANDLE handle, const std::filesystem::path& path, char* data,
                      std::size_t size, const std::uint64_t* offset) {
  std::size_t got = 0;
  while (got < size) {
    // ReadFile takes at most a DWORD at a time.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    OVERLAPPED at{};
    if (offset != nullptr) {
      at.Offset = static_cast<DWORD>(*offset + got);
      at.OffsetHigh = static_cast<DWORD>((*offset + got) >> 32);
    }
    DWORD n = 0;
    if (!::ReadFile(handle, data + got, want, &n, offset != nullptr ? &at : nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throw OpenError(path, SystemErrors::Text(static_cast<int>(error)));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

}  // namespace

// Others may read the file while it is converted, but no program may write
// it: one that holds it open for writing makes the open fail, and none can
// open it for writing until the conversion ends.
SourceFile::SourceFile(const std::filesystem::path& path) : path_(path) {
  const HANDLE handle =
      ::CreateFileW(LongPath::ForSystem(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

SourceFile::~SourceFile() { ::CloseHandle(Handle(handle_)); }

std::size_t SourceFile::Read(char* data, std::size_t size) {
  return ReadFully(Handle(handle_), path_, data, size, nullptr);
}

std::uint64_t SourceFile::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(Handle(handle_), &size)) {
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, char* data, std::size_t size) {
  return ReadFully(Handle(handle_), path_, data, size, &offset);
}

void SourceFile::Rewind() {
  if (!::SetFilePointerEx(Handle(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  }
}

// No status change time here; no program can write the file while it is
// open anyway.
SourceFile::Stamp SourceFile::Stamped() {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(handle_), &info)) {
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  }
  return {(std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime),
          0};
}

}  // namespace TextLines
