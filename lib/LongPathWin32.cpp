/*
 * Turns a path into a form the wide Windows calls accept, and uses that form to read a file's
 * status or to tell whether two names mean one file. ForSystem builds the full path and prefixes
 * it when it is long. Status and the two-path SameFile then look for that prefix: without it the
 * standard library does the work on the path as given, with it the system is asked directly.
 */
#include <io.h>
#include <windows.h>

#include <string>
#include <string_view>

#include "LongPath.h"

namespace LongPath {

namespace {

namespace fs = std::filesystem;

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";
// A folder's plain path must leave room for an 8.3 name within MAX_PATH;
// from this length on the prefixed form is used, for files too.
constexpr std::size_t kLongFrom = MAX_PATH - 12;

std::wstring FullPath(const std::wstring& path) {
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) return path;
    // A result that fits is counted without its NUL, so it is below the buffer size. A path of 300
    // characters first returns 301, the buffer grows to 301, and the next call returns 300. It is
    // a loop because a change of the current folder in between can lengthen the result.
    if (length < full.size()) {
      full.resize(length);
      return full;
    }
    full.resize(length);  // the size it needs, with its terminating NUL
  }
}

bool IsLong(const fs::path& system_form) { return system_form.native().starts_with(kLongPrefix); }

// The volume and the file's number there, which name one file whatever the
// path.
bool Identify(const fs::path& system_form, BY_HANDLE_FILE_INFORMATION& info) {
  // Access 0 asks for the file's metadata only, and full sharing keeps this open from clashing
  // with other users of the file. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
  const HANDLE handle =
      ::CreateFileW(system_form.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  return known;
}

bool SameIdentity(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

}  // namespace

fs::path ForSystem(const fs::path& path) {
  const std::wstring& given = path.native();
  // A path that already carries a prefix goes back untouched, so it is never prefixed twice.
  if (given.empty() || given.starts_with(kLongPrefix) || given.starts_with(kDevicePrefix)) {
    return path;
  }
  std::wstring full = FullPath(given);
  // With MAX_PATH at 260, kLongFrom is 248: a full path of 247 characters stays plain, one of 248
  // gets the prefix. The device test is repeated because GetFullPathNameW can turn a name such as
  // NUL into a device path.
  if (full.size() < kLongFrom || full.starts_with(kDevicePrefix) || full.starts_with(kLongPrefix)) {
    return full;
  }
  // A network path gives up one of its two leading backslashes: \\server\share\x becomes
  // \\?\UNC\server\share\x.
  if (full.starts_with(L"\\\\")) return std::wstring(kLongPrefix) + L"UNC" + full.substr(1);
  return std::wstring(kLongPrefix) + full;
}

fs::file_status Status(const fs::path& path, std::error_code& ec) {
  const fs::path system = ForSystem(path);
  if (!IsLong(system)) return fs::status(path, ec);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(system.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD error = ::GetLastError();
    // A missing parent folder counts as a missing file too.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      ec = std::make_error_code(std::errc::no_such_file_or_directory);  // as fs::status
      return fs::file_status(fs::file_type::not_found);
    }
    ec.assign(static_cast<int>(error), std::system_category());
    return fs::file_status(fs::file_type::none);
  }
  ec.clear();
  return fs::file_status((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? fs::file_type::directory
                             : fs::file_type::regular);
}

bool SameFile(const fs::path& a, const fs::path& b) {
  const fs::path system_a = ForSystem(a), system_b = ForSystem(b);
  // One long path is enough to send both through Identify.
  if (!IsLong(system_a) && !IsLong(system_b)) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
  }
  BY_HANDLE_FILE_INFORMATION info_a, info_b;
  return Identify(system_a, info_a) && Identify(system_b, info_b) && SameIdentity(info_a, info_b);
}

bool SameFile(int descriptor, const fs::path& path) {
  // The handle still belongs to the C runtime's descriptor, so it is not closed here.
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
  BY_HANDLE_FILE_INFORMATION open, named;
  return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &open) &&
         Identify(ForSystem(path), named) && SameIdentity(open, named);
}

}  // namespace LongPath
