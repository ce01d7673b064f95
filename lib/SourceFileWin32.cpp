#include "SourceFile.h"

#include <windows.h>

#include <algorithm>

#include "SystemErrors.h"
#include "TextLines.h"

namespace TextLines {

namespace {

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

// Others may read the file while it is converted, but no program may write
// it: one that holds it open for writing makes the open fail, and none can
// open it for writing until the conversion ends.
SourceFile::SourceFile(const std::filesystem::path& path) : path_(path) {
  const HANDLE handle =
      ::CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  handle_ = reinterpret_cast<std::intptr_t>(handle);
}

SourceFile::~SourceFile() { ::CloseHandle(Handle(handle_)); }

std::size_t SourceFile::Read(char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // ReadFile takes at most a DWORD at a time.
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!::ReadFile(Handle(handle_), data + got, want, &n, nullptr)) {
      throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

std::uint64_t SourceFile::Size() {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(Handle(handle_), &size)) {
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, char* data, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + got);
    at.OffsetHigh = static_cast<DWORD>((offset + got) >> 32);
    DWORD n = 0;
    if (!::ReadFile(Handle(handle_), data + got, want, &n, &at)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throw OpenError(path_, SystemErrors::Text(static_cast<int>(error)));
    }
    if (n == 0) break;
    got += n;
  }
  return got;
}

void SourceFile::Rewind() {
  if (!::SetFilePointerEx(Handle(handle_), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
    throw OpenError(path_, SystemErrors::Text(static_cast<int>(::GetLastError())));
  }
}

}  // namespace TextLines
