#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

#include "InterruptCleanup.h"
#include "LibTexts.h"
#include "TargetFile.h"
#include "TargetOutput.h"

namespace TargetFiles {

namespace {

namespace fs = std::filesystem;

// "NAME.tmpNNNNNN", with NAME shortened (never inside a UTF-8 character)
// where the whole would be longer than the folder allows: a target whose own
// name fits must be writable.
std::string TemporaryName(const std::string& target, std::size_t name_max, unsigned number) {
  const std::string suffix = ".tmp" + std::to_string(number % 1000000);
  std::size_t keep = target.size();
  if (keep + suffix.size() > name_max) {
    keep = name_max > suffix.size() ? name_max - suffix.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(target[keep]) & 0xC0) == 0x80) --keep;
  }
  return target.substr(0, keep) + suffix;
}

// A number for a temporary name. The generator is seeded once per thread:
// asking the system for randomness each time (an instruction that a
// virtual machine traps) cost more than the rest of a small file's save.
unsigned NameNumber() {
  thread_local std::minstd_rand numbers{std::random_device{}()};
  return static_cast<unsigned>(numbers());
}

// Writes all of `data` to `fd`; false for a failed write (errno says why).
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Gives a file opened with O_TMPFILE a name. Without the capability that
// AT_EMPTY_PATH needs, the descriptor's entry in /proc names the file.
int LinkNameless(int fd, int folder, const char* name) {
  if (::linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0) return 0;
  if (errno != ENOENT && errno != EPERM) return errno;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0) return 0;
  return errno;
}

// The descriptor that `path` names as an entry of the process's own folder
// of descriptors (/proc/self/fd/N, /dev/fd/N, /dev/stdout's target), or -1.
// Such an entry stands for the open file itself: a pipe or socket has no
// name to follow to, and a file opened for appending must be appended to.
int OwnDescriptor(const fs::path& path) {
  const std::string name = path.filename();
  if (name.empty() || name.size() > 9 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return -1;
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  struct stat entry {
  }, own{};
  if (::stat(folder.c_str(), &entry) != 0 || ::stat("/proc/self/fd", &own) != 0 ||
      entry.st_dev != own.st_dev || entry.st_ino != own.st_ino) {
    return -1;
  }
  return std::stoi(name);
}

class PosixOutput : public TargetOutput {
 public:
  PosixOutput(fs::path path, SaveOptions options) : path_(std::move(path)), options_(options) {}

  ~PosixOutput() override {
    temporary_file_.Remove();
    if (fd_ >= 0 && !borrowed_) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
  }

  void Write(const char* data, std::size_t size) override {
    if (fd_ < 0) Open();
    if (!WriteAll(fd_, data, size)) FailWrite();
    written_ += size;
    StartWriteback();
  }

  bool Commit() override {
    if (fd_ < 0) return false;
    // The data must be on the disk before the new name points to it, or a
    // power loss could leave an empty target where the old one was.
    if (folder_ >= 0 && ::fsync(fd_) != 0) FailWrite();
    PlaceFile(false);
    SyncFolder();
    return true;
  }

  // Run on one of a group's threads, so the committing one has less to do.
  void Prepare() override {
    if (fd_ < 0 || folder_ < 0) return;
#if defined(SYNC_FILE_RANGE_WRITE)
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    struct stat folder {};
    if (::fstat(folder_, &folder) == 0) {
      folder_key_ = std::to_string(folder.st_dev) + ":" + std::to_string(folder.st_ino);
    }
  }

  bool MakeDurable() override {
    if (fd_ < 0) return false;
    if (folder_ >= 0 && ::fdatasync(fd_) != 0) FailWrite();
    return true;
  }

  std::string FolderKey() const override { return folder_key_; }

  void SyncFolder() override {
    // The rename. A folder that cannot be read (O_PATH) or a file system
    // without folder syncs has to do without.
    if (folder_ >= 0 && ::fsync(folder_) != 0 && errno != EBADF && errno != EINVAL) FailWrite();
  }

  // The bytes are durable: the name. In a group a new target takes its name
  // with one link.
  bool Place() override { return PlaceFile(true); }

 private:
  bool PlaceFile(bool link_new) {
    if (fd_ < 0) return false;
    if (folder_ < 0) {  // a device or descriptor, written in place
      const int fd = std::exchange(fd_, -1);
      if (!borrowed_ && ::close(fd) != 0) FailWrite();
      return true;
    }
    if (options_.no_replace) {
      PlaceWithoutReplacing();
    } else if (!(link_new && LinkedNew())) {
      if (temporary_.empty()) Link();
      if (options_.keep_backup && replaces_) KeepBackup();
      if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) FailCreate(errno);
      temporary_file_.Release();
      temporary_.clear();
    }
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0) FailWrite();
    return true;
  }

  // A nameless file for a target that was not there is linked under its
  // name, which never replaces: false where the file has a temporary name,
  // or where a target has appeared meanwhile, which is then replaced as an
  // old one would be (and kept as a backup under --backup).
  bool LinkedNew() {
    if (replaces_ || !temporary_.empty()) return false;
    const int error = LinkNameless(fd_, folder_, name_.c_str());
    if (error == 0) return true;
    if (error != EEXIST) FailCreate(error);
    Link();
    if (options_.keep_backup) KeepBackup();
    return false;
  }

  [[noreturn]] void FailCreate(int error) const {
    throw WriteError(CreateErrorMessage(path_, error));
  }

  [[noreturn]] static void FailWrite() { throw WriteError(LibTexts::kWriteError); }

  // The old target also under the first free backup name while it keeps its
  // own: a link, which never replaces, so an earlier backup (of an earlier
  // run, or one that another program made meanwhile) always stays. An
  // interrupt or a failure leaves the old file under its own name.
  void KeepBackup() {
    for (unsigned number = 0; number < kMaxBackups; ++number) {
      const std::string backup = BackupPath(name_, number);
      if (::linkat(folder_, name_.c_str(), folder_, backup.c_str(), 0) == 0) return;
      if (errno == ENOENT) return;  // the old target has gone meanwhile: nothing to keep
      if (errno != EEXIST) throw WriteError(CreateErrorMessage(folder_path_ / backup, errno));
    }
    throw WriteError(CreateErrorMessage(folder_path_ / BackupPath(name_, kMaxBackups - 1), EEXIST));
  }

  // Gives the complete file the target's name only where none exists: a
  // nameless file is linked there, a named one renamed without replacing
  // (or, where the file system cannot, linked and its temporary name
  // removed). A target that appeared meanwhile stays as it is.
  void PlaceWithoutReplacing() {
    if (temporary_.empty()) {
      const int error = LinkNameless(fd_, folder_, name_.c_str());
      if (error == EEXIST) throw TargetExists(name_);
      if (error != 0) FailCreate(error);
      return;
    }
    if (::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) throw TargetExists(name_);
      if (errno != EINVAL && errno != ENOSYS) FailCreate(errno);
      if (::linkat(folder_, temporary_.c_str(), folder_, name_.c_str(), 0) != 0) {
        if (errno == EEXIST) throw TargetExists(name_);
        FailCreate(errno);
      }
      temporary_file_.Remove();  // the final name holds the file now
      temporary_.clear();
      return;
    }
    temporary_file_.Release();
    temporary_.clear();
  }

  // Sends what is written to the disk while the conversion goes on, a few
  // megabytes at a time, so the sync at the end waits only for the last of
  // it instead of the whole file. A file system that cannot is left to the
  // sync; its errors, if any, come from there.
  void StartWriteback() {
#if defined(SYNC_FILE_RANGE_WRITE)
    constexpr std::size_t kWritebackStep = std::size_t{8} << 20;
    if (folder_ < 0 || written_ - written_back_ < kWritebackStep) return;
    ::sync_file_range(fd_, static_cast<off_t>(written_back_),
                      static_cast<off_t>(written_ - written_back_), SYNC_FILE_RANGE_WRITE);
    written_back_ = written_;
#endif
  }

  // Where the bytes really go: links are followed, also to a file that does
  // not exist yet, so the link stays a link. Stops at an entry of the
  // process's own descriptors and gives its number in `descriptor`; else
  // `found` is what is there and `exists` false where nothing is.
  fs::path FollowLinks(fs::path path, int& descriptor, struct stat& found, bool& exists) const {
    for (int depth = 0; depth < 40; ++depth) {
      descriptor = OwnDescriptor(path);
      if (descriptor >= 0) return path;
      exists = ::lstat(path.c_str(), &found) == 0;
      if (!exists && errno != ENOENT) FailCreate(errno);
      if (!exists || !S_ISLNK(found.st_mode)) return path;
      std::error_code ec;
      const fs::path to = fs::read_symlink(path, ec);
      if (ec) FailCreate(ec.value());
      path = to.is_absolute() ? to : path.parent_path() / to;
    }
    FailCreate(ELOOP);
  }

  void Open() {
    int descriptor = -1;
    struct stat old {};
    bool exists = false;
    const fs::path final_path = FollowLinks(path_, descriptor, old, exists);
    if (descriptor >= 0) {
      // Written in place, as standard output is, and left open.
      const int flags = ::fcntl(descriptor, F_GETFL);
      if (flags < 0) FailCreate(errno);
      if ((flags & O_ACCMODE) == O_RDONLY) FailCreate(EBADF);
      fd_ = descriptor;
      borrowed_ = true;
      return;
    }
    if (exists && S_ISDIR(old.st_mode)) FailCreate(EISDIR);
    if (exists && options_.no_replace) throw TargetExists(final_path.filename());
    if (exists && !S_ISREG(old.st_mode)) {
      // A device or pipe is written in place; it cannot be replaced by a rename.
      fd_ = ::open(final_path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) FailCreate(errno);
      return;
    }
    if (exists) {
      // A write-protected target stays protected: the rename must not get
      // round it. Without any write permission bit it is protected from
      // root too, whom the probe would let through, as the read-only
      // attribute holds for administrators on Windows.
      if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailCreate(EACCES);
      const int probe = ::open(final_path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (probe >= 0) {
        ::close(probe);
      } else if (errno == ENOENT) {
        // Gone since the check (a file system whose renames are not
        // atomic shows that for a moment): a new target.
        exists = false;
      } else {
        FailCreate(errno);
      }
    }
    fs::path folder = final_path.parent_path();
    if (folder.empty()) folder = ".";
    folder_path_ = folder;
    replaces_ = exists;
    name_ = final_path.filename();
    folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0 && errno == EACCES)
      folder_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) FailCreate(errno);

    // Never more open than the result will be: the old target's mode, or
    // what a new file gets under the umask.
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    // A file without a name until it is complete: nothing is left behind
    // even by a kill or a power loss, and there is nothing to register
    // for an interrupt.
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ < 0) {
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) FailCreate(errno);
      const CleanupLock lock;
      CreateNamed(lock, mode);
    }
    if (exists) {
      // Only root may give a file away; others keep what they can. Owner
      // first, since a change of owner clears the set-ID bits.
      if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
          ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
      }
      ::fchmod(fd_, mode);
    }
  }

  std::size_t NameMax() const {
    const long max = ::fpathconf(folder_, _PC_NAME_MAX);
    return max > 0 && max < NAME_MAX ? static_cast<std::size_t>(max) : NAME_MAX;
  }

  void CreateNamed(const CleanupLock& lock, mode_t mode) {
    const std::size_t name_max = NameMax();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TemporaryName(name_, name_max, NameNumber());
      fd_ =
          ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
      if (fd_ >= 0) {
        temporary_ = name;
        temporary_file_.Register(lock, folder_, temporary_);
        return;
      }
      if (errno != EEXIST) FailCreate(errno);
    }
    FailCreate(EEXIST);
  }

  // A name for the complete nameless file, for the rename over the target
  // (a link cannot replace a file).
  void Link() {
    const std::size_t name_max = NameMax();
    const CleanupLock lock;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::string name = TemporaryName(name_, name_max, NameNumber());
      const int error = LinkNameless(fd_, folder_, name.c_str());
      if (error == 0) {
        temporary_ = name;
        temporary_file_.Register(lock, folder_, temporary_);
        return;
      }
      if (error != EEXIST) FailCreate(error);
    }
    FailCreate(EEXIST);
  }

  fs::path path_;  // as the user named it (for messages)
  SaveOptions options_;
  bool replaces_ = false;  // a regular file was there when the save began
  fs::path folder_path_;
  std::string folder_key_;  // see Prepare
  std::string name_;        // the target's name in folder_ (links followed)
  int folder_ = -1;         // -1 when writing a device or descriptor in place
  int fd_ = -1;
  bool borrowed_ = false;         // fd_ is one of the process's own, left open
  std::size_t written_ = 0;       // bytes written so far
  std::size_t written_back_ = 0;  // of those, bytes whose writeback has started
  std::string temporary_;         // the file's name while it has one that is not name_
  TemporaryFile temporary_file_;  // temporary_, for the interrupt cleanup
};

// Writes through a descriptor that stays open, as a device is written.
class DescriptorOutput : public TargetOutput {
 public:
  explicit DescriptorOutput(int fd) : fd_(fd) {}

  void Write(const char* data, std::size_t size) override {
    written_ = written_ || size > 0;
    if (!WriteAll(fd_, data, size)) throw WriteError(LibTexts::kWriteError);
  }

  bool Commit() override { return written_; }

 private:
  int fd_;
  bool written_ = false;
};

}  // namespace

std::unique_ptr<TargetOutput> OpenTargetOutput(const fs::path& path, SaveOptions options) {
  return std::make_unique<PosixOutput>(path, options);
}

std::unique_ptr<TargetOutput> OpenDescriptorOutput(int descriptor) {
  return std::make_unique<DescriptorOutput>(descriptor);
}

bool ReplacedByRename(const fs::path& path) {
  fs::path at = path;
  for (int depth = 0; depth < 40; ++depth) {
    if (OwnDescriptor(at) >= 0) return false;
    std::error_code ec;
    if (!fs::is_symlink(at, ec)) break;
    const fs::path to = fs::read_symlink(at, ec);
    if (ec) return false;
    at = to.is_absolute() ? to : at.parent_path() / to;
  }
  struct stat file {};
  if (::stat(at.c_str(), &file) != 0) return errno == ENOENT;
  return S_ISREG(file.st_mode);
}

bool DescriptorIsFile(int descriptor, const fs::path& file) {
  struct stat open {
  }, named{};
  return ::fstat(descriptor, &open) == 0 && ::stat(file.c_str(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace TargetFiles
