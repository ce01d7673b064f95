#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "TargetFile.h"
#include "TargetKeys.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

// Where a save's bytes go: links followed, also to a file that does not
// exist yet, as the save follows them.
fs::path FollowLinks(fs::path path, int& error) {
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path to = fs::read_symlink(path, ec);
    if (ec) {
      error = ec.value();
      return path;
    }
    path = to.is_absolute() ? to : path.parent_path() / to;
  }
  error = ELOOP;
  return path;
}

// Whether the folder's names are compared without case: a casefolded folder
// (ext4, f2fs), or a file system of the other systems' kind.
bool IgnoresCase(int folder) {
  struct statfs system {};
  if (::fstatfs(folder, &system) == 0) {
    switch (static_cast<unsigned long>(system.f_type)) {
      case 0x4d44:      // FAT
      case 0x2011BAB0:  // exFAT
      case 0x5346544e:  // NTFS
      case 0x7366746e:  // NTFS (ntfs3)
        return true;
      default:
        break;
    }
  }
  int flags = 0;
  return ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

std::string Folded(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return name;
}

std::size_t NameMax(const fs::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : NAME_MAX;
}

fs::path FolderOf(const fs::path& path) {
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

}  // namespace

std::optional<FileKey> ExistingKey(const fs::path& path, bool& regular) {
  struct stat file {};
  regular = false;
  if (::stat(path.c_str(), &file) != 0) return std::nullopt;
  regular = S_ISREG(file.st_mode);
  return FileKey{
      static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), {}};
}

namespace {

// What a target's folder allows, looked at once for all its targets.
FolderCheck CheckFolder(const fs::path& folder) {
  FolderCheck check;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  struct stat folder_stat {};
  if (fd < 0 || ::fstat(fd, &folder_stat) != 0) {
    check.error = errno;
    if (fd >= 0) ::close(fd);
    return check;
  }
  check.key = FileKey{static_cast<std::uint64_t>(folder_stat.st_dev),
                      static_cast<std::uint64_t>(folder_stat.st_ino),
                      {}};
  check.ignores_case = IgnoresCase(fd);
  check.name_max = NameMax(folder);
  struct statvfs system {};
  if (::fstatvfs(fd, &system) == 0 && (system.f_flag & ST_RDONLY) != 0) {
    // Root's access() says yes to a read-only mount.
    check.write_error = EROFS;
  } else if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    check.write_error = errno;
  }
  ::close(fd);
  return check;
}

// One of the process's own descriptors may be named so (see ReplacedByRename).
bool AllDigits(const std::string& name) {
  return !name.empty() &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TargetCheck CheckTarget(const fs::path& target, FolderChecks& folders) {
  TargetCheck check;
  struct stat file {};
  // The common case, a name with nothing or a regular file under it, is
  // told by one look; links, devices and descriptors by the long way.
  bool plain = false;
  if (!AllDigits(target.filename())) {
    if (::lstat(target.c_str(), &file) == 0) {
      plain = S_ISREG(file.st_mode);
      check.exists = plain;
    } else {
      plain = errno == ENOENT;
    }
  }
  if (plain) {
    check.real = target;
  } else if (!TargetFiles::ReplacedByRename(target) && ::stat(target.c_str(), &file) == 0) {
    // A device, a pipe or one of the process's own descriptors, written in
    // place: its folder does not matter.
    check.real = target;
    check.exists = true;
    check.key = FileKey{
        static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), {}};
    if (S_ISDIR(file.st_mode)) check.error = EISDIR;
    return check;
  } else {
    check.real = FollowLinks(target, check.error);
    if (check.error != 0) return check;
    if (::stat(check.real.c_str(), &file) == 0) {
      check.exists = true;
    } else if (errno != ENOENT) {
      check.error = errno;
      return check;
    }
  }
  if (check.exists) {
    check.regular = S_ISREG(file.st_mode);
    check.key = FileKey{
        static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino), {}};
    if (S_ISDIR(file.st_mode)) {
      check.error = EISDIR;
      return check;
    }
    // The save keeps a write-protected target as it is, also for root.
    if ((file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      check.error = EACCES;
      return check;
    }
  }
  const fs::path folder_path = FolderOf(check.real);
  auto found = folders.find(folder_path.native());
  if (found == folders.end()) {
    found = folders.emplace(folder_path.native(), CheckFolder(folder_path)).first;
  }
  const FolderCheck& folder = found->second;
  if (folder.error != 0) {
    check.error = folder.error;
    return check;
  }
  const std::string name = check.real.filename();
  if (!check.exists) {
    check.key =
        FileKey{folder.key->device, folder.key->file, folder.ignores_case ? Folded(name) : name};
  }
  if (name.size() > folder.name_max) {
    check.error = ENAMETOOLONG;
  } else if (folder.write_error != 0) {
    check.error = folder.write_error;
  } else if (check.exists && ::access(check.real.c_str(), W_OK) != 0) {
    // The save opens the old target for writing first, and stops there.
    check.error = errno;
  }
  return check;
}

BackupCheck CheckBackup(const fs::path& real) {
  BackupCheck check;
  const std::size_t name_max = NameMax(FolderOf(real));
  for (unsigned number = 0; number < TargetFiles::kMaxBackups; ++number) {
    check.path = TargetFiles::BackupPath(real, number);
    if (check.path.filename().native().size() > name_max) {
      check.error = ENAMETOOLONG;
      return check;
    }
    struct stat file {};
    if (::lstat(check.path.c_str(), &file) != 0) {
      if (errno != ENOENT) check.error = errno;
      return check;
    }
    // A folder where the first backup goes is a mistake to show, not a
    // name to step over.
    if (number == 0 && S_ISDIR(file.st_mode)) {
      check.error = EISDIR;
      return check;
    }
  }
  check.error = EEXIST;
  return check;
}

std::optional<unsigned> OpenFileLimit() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return std::nullopt;
  }
  return static_cast<unsigned>(std::min<rlim_t>(limit.rlim_cur, UINT_MAX));
}

}  // namespace cli
