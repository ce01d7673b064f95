// What a batch's plan needs of the file system: which file a path really
// is, and whether a save there can succeed. One implementation per system
// (TargetKeysPosix.cpp, TargetKeysWin32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace cli {

// A file's identity: an existing one by its device and file number; one that
// does not exist yet by its real folder's and its name as that folder
// compares names (folded where the file system ignores case).
struct FileKey {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  std::filesystem::path::string_type name;  // empty for an existing file

  auto operator<=>(const FileKey&) const = default;
};

// The key of an existing file, links followed; none where it cannot be found.
// `regular`: whether it is a regular file, told by the same look.
std::optional<FileKey> ExistingKey(const std::filesystem::path& path, bool& regular);

// A save's target as the file system sees it.
struct TargetCheck {
  std::optional<FileKey> key;  // none where even its folder cannot be found
  std::filesystem::path real;  // links followed, also to a file not there yet
  bool exists = false;         // something is there (links followed)
  bool regular = false;        // a regular file is there
  // Why a save there would fail before writing (an errno value or a Windows
  // error code), 0 where it can go ahead: a folder in its place, a name too
  // long, a missing or read-only folder, a write-protected target.
  int error = 0;
};

// What CheckTarget learnt of the folders it looked at, for the next target
// in the same folder: a plan looks at each folder once, not once per source
// in it. One per plan, as folders may change between plans.
struct FolderCheck {
  int error = 0;               // no file can be saved there (see TargetCheck::error)
  std::optional<FileKey> key;  // the folder's own identity (name empty)
  bool ignores_case = false;   // its names are compared without case
  std::size_t name_max = 0;    // the longest name it holds
  int write_error = 0;         // a read-only or unwritable folder
};
using FolderChecks = std::map<std::filesystem::path::string_type, FolderCheck>;

TargetCheck CheckTarget(const std::filesystem::path& target, FolderChecks& folders);

// The first backup name for `real` (an existing regular file) that a save
// would take now; `error` set where none can be taken (a folder in the
// first one's place, a name too long).
struct BackupCheck {
  std::filesystem::path path;
  int error = 0;
};
BackupCheck CheckBackup(const std::filesystem::path& real);

// The open-file limit of the process, or none where there is no practical one.
std::optional<unsigned> OpenFileLimit();

}  // namespace cli
