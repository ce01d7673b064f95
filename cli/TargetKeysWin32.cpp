/*
 * Answers, without writing anything, which file a path leads to and whether a save or a backup
 * there could go ahead. CheckTarget settles device paths and existing targets from the path
 * itself. Only a name not there yet needs its folder, whose CheckFolder result is kept in the
 * caller's map for later targets. Both kinds of key rest on Identify, so two spellings of one file
 * compare equal. Errors are Windows codes, 0 meaning no obstacle was found.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "LongPath.h"
#include "TargetFile.h"
#include "TargetKeys.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The volume and the file's number there; the path is in the system's form.
std::optional<FileKey> Identify(const fs::path& system_form) {
  // Access 0 asks for the file's information only, and full sharing keeps this handle out of other
  // programs' way. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened, and
  // CheckFolder needs the key of one.
  const HANDLE handle =
      ::CreateFileW(system_form.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!known) return std::nullopt;
  // The high half is widened before the shift, as a DWORD has only 32 bits: high 1 and low 2 give
  // 0x100000002.
  return FileKey{info.dwVolumeSerialNumber,
                 (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
                 {}};
}

// Names are compared as CompareStringOrdinal does with its ignore-case flag:
// each character in upper case, without the language's rules.
std::wstring Folded(const std::wstring& name) {
  std::wstring folded = name;
  if (!folded.empty()) {
    ::CharUpperBuffW(folded.data(), static_cast<DWORD>(folded.size()));
  }
  return folded;
}

// A missing folder on the way gives ERROR_PATH_NOT_FOUND instead, which therefore counts as an
// error and not as a free name.
bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND; }

}  // namespace

std::optional<FileKey> ExistingKey(const fs::path& path, bool& regular) {
  std::error_code ec;
  regular = fs::is_regular_file(path, ec);
  return Identify(LongPath::ForSystem(path));
}

namespace {

// What the folder of `real` (in the system's form) allows, looked at once
// for all its targets.
FolderCheck CheckFolder(const fs::path& real) {
  FolderCheck check;
  const fs::path folder = real.parent_path();
  const DWORD folder_attributes = ::GetFileAttributesW(folder.c_str());
  if (folder_attributes == INVALID_FILE_ATTRIBUTES ||
      !(folder_attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    check.error = ERROR_PATH_NOT_FOUND;
    return check;
  }
  check.key = Identify(folder);
  DWORD name_max = 0;
  const std::wstring root = real.root_path().native();
  if (::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &name_max, nullptr, nullptr, 0)) {
    check.name_max = name_max;
  }
  return check;
}

}  // namespace

TargetCheck CheckTarget(const fs::path& target, FolderChecks& folders) {
  TargetCheck check;
  check.real = LongPath::ForSystem(target);
  if (TargetFiles::IsDevicePath(check.real)) {
    // Written in place, and never opened to look (see IsDevicePath).
    check.exists = true;
    // Device and file number 0 with the whole path as the name: "NUL" and "nul" in otherwise equal
    // paths share a key, and the name keeps it apart from Identify's keys, whose name is empty.
    check.key = FileKey{0, 0, Folded(check.real.native())};
    return check;
  }
  const DWORD attributes = ::GetFileAttributesW(check.real.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    check.exists = true;
    check.key = Identify(check.real);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      check.error = ERROR_ACCESS_DENIED;  // what creating a file there says
      return check;
    }
    check.regular = true;
    if (attributes & FILE_ATTRIBUTE_READONLY) check.error = ERROR_ACCESS_DENIED;
    return check;
  }
  // The error code must be read before any other system call can replace it.
  if (const DWORD error = ::GetLastError(); !Missing(error)) {
    check.error = static_cast<int>(error);
    return check;
  }
  const fs::path folder_path = check.real.parent_path();
  auto found = folders.find(folder_path.native());
  if (found == folders.end()) {
    found = folders.emplace(folder_path.native(), CheckFolder(check.real)).first;
  }
  const FolderCheck& folder = found->second;
  if (folder.error != 0) {
    check.error = folder.error;
    return check;
  }
  if (folder.key) {
    // With the folder's numbers in front, "A.txt" and "a.txt" planned for one folder get the same
    // key, though neither exists yet.
    check.key = FileKey{folder.key->device, folder.key->file, Folded(check.real.filename())};
  }
  // A name_max of 0 means the volume did not tell its limit, so the length goes unchecked.
  if (folder.name_max != 0 && check.real.filename().native().size() > folder.name_max) {
    check.error = ERROR_FILENAME_EXCED_RANGE;
  }
  return check;
}

BackupCheck CheckBackup(const fs::path& real) {
  BackupCheck check;
  DWORD name_max = MAX_PATH;
  const std::wstring root = real.root_path().native();
  ::GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, &name_max, nullptr, nullptr, 0);
  for (unsigned number = 0; number < TargetFiles::kMaxBackups; ++number) {
    check.path = TargetFiles::BackupPath(real, number);
    if (check.path.filename().native().size() > name_max) {
      check.error = ERROR_FILENAME_EXCED_RANGE;
      return check;
    }
    const DWORD attributes = ::GetFileAttributesW(check.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (const DWORD error = ::GetLastError(); !Missing(error)) {
        check.error = static_cast<int>(error);
      }
      return check;
    }
    // Only the first name is refused for being a folder; behind it, a folder is a taken name like
    // any other and the next number is tried.
    if (number == 0 && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      check.error = ERROR_ACCESS_DENIED;
      return check;
    }
  }
  // Every number below kMaxBackups is taken.
  check.error = ERROR_FILE_EXISTS;
  return check;
}

// The C runtime's descriptors are plenty; handles have no practical limit.
std::optional<unsigned> OpenFileLimit() { return std::nullopt; }

}  // namespace cli
