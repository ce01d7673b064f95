#include "TargetOutput.h"

#include <io.h>
#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "InterruptCleanup.h"
#include "LibTexts.h"
#include "LongPath.h"
#include "TargetFile.h"

namespace TargetFiles {

bool IsDevicePath(const std::filesystem::path& system_form) {
  return system_form.native().starts_with(L"\\\\.\\");
}

namespace {

namespace fs = std::filesystem;

class Win32Output : public TargetOutput {
 public:
  Win32Output(fs::path path, SaveOptions options) : path_(std::move(path)), options_(options) {}

  ~Win32Output() override {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    if (committed_) temporary_file_.Release();
    temporary_file_.Remove();
  }

  void Write(const char* data, std::size_t size) override {
    if (file_ == INVALID_HANDLE_VALUE) Open();
    while (size > 0) {
      // WriteFile takes at most a DWORD at a time.
      const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
      DWORD written = 0;
      if (!::WriteFile(file_, data, chunk, &written, nullptr) || written == 0) FailWrite();
      data += written;
      size -= written;
    }
  }

  bool Commit() override { return MakeDurable() && Place(); }

  // In a group the flushes of all its files come first, so that the
  // system writes them back together, and the write-through renames after.
  bool MakeDurable() override {
    if (durable_) return true;
    if (file_ == INVALID_HANDLE_VALUE) return false;
    const bool flushed = in_place_ || ::FlushFileBuffers(file_);
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file) || !flushed) FailWrite();
    durable_ = true;
    return true;
  }

  bool Place() override {
    if (!MakeDurable()) return false;
    if (in_place_) {
      committed_ = true;
      return true;
    }
    if (options_.no_replace) {
      // Without MOVEFILE_REPLACE_EXISTING: a target that appeared meanwhile
      // is kept.
      if (!::MoveFileExW(temporary_.c_str(), final_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
          throw TargetExists("target exists");
        }
        FailCreate(error);
      }
      committed_ = true;
      return true;
    }
    if (replace_) {
      // The result takes the old target's attributes and access rights
      // before it takes its name.
      if (attributes_ != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(temporary_.c_str(), attributes_);
      }
      CopyAccessRights();
      if (options_.keep_backup) KeepBackup();
    }
    // One rename over the old target, so that at every moment the target is
    // the old file or the whole new one.
    Move();
    committed_ = true;
    return true;
  }

 private:
  [[noreturn]] void FailCreate(DWORD error) const {
    throw WriteError(CreateErrorMessage(path_, static_cast<int>(error)));
  }

  [[noreturn]] static void FailWrite() { throw WriteError(LibTexts::kWriteError); }

  // A name of its own beside the target, short so that the longest target
  // name still has room for it.
  fs::path TemporaryName(std::random_device& random) const {
    return LongPath::ForSystem(final_.parent_path() /
                               (L"~rpk" + std::to_wstring(random() % 1000000) + L".tmp"));
  }

  // Best effort: a file system without access lists (FAT) has none to copy.
  void CopyAccessRights() const {
    DWORD size = 0;
    ::GetFileSecurityW(final_.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
    if (size == 0) return;
    std::vector<unsigned char> descriptor(size);
    if (::GetFileSecurityW(final_.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), size,
                           &size)) {
      ::SetFileSecurityW(temporary_.c_str(), DACL_SECURITY_INFORMATION, descriptor.data());
    }
  }

  // The old target also under the first free backup name: a hard link (a
  // copy where the file system has none), neither of which replaces, so an
  // earlier backup always stays.
  void KeepBackup() {
    for (unsigned number = 0; number < kMaxBackups; ++number) {
      const fs::path backup = BackupPath(final_, number);
      if (::CreateHardLinkW(backup.c_str(), final_.c_str(), nullptr)) return;
      DWORD error = ::GetLastError();
      if (error == ERROR_FILE_NOT_FOUND) return;  // the old target has gone: nothing to keep
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        if (::CopyFileW(final_.c_str(), backup.c_str(), TRUE)) return;
        error = ::GetLastError();
      }
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        throw WriteError(CreateErrorMessage(backup, static_cast<int>(error)));
      }
    }
    FailCreate(ERROR_FILE_EXISTS);
  }

  void Move() {
    if (!::MoveFileExW(temporary_.c_str(), final_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      FailCreate(::GetLastError());
    }
  }

  void Open() {
    // The full path: MoveFileExW and CreateHardLinkW may refuse a bare name.
    final_ = LongPath::ForSystem(path_);
    if (options_.no_replace) {
      const DWORD existing = ::GetFileAttributesW(final_.c_str());
      if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY)) {
        throw TargetExists("target exists");
      }
    }
    // Open the existing target for writing first: that fails for the
    // read-only attribute, a folder, no access, and a file another program
    // holds (the source of this very run among them: it is open without
    // write sharing), so none of them is ever replaced behind its back.
    const HANDLE probe =
        ::CreateFileW(final_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      if (::GetFileType(probe) != FILE_TYPE_DISK) {
        // A device (NUL, CON) or pipe is written in place; it cannot be
        // replaced.
        file_ = probe;
        in_place_ = true;
        return;
      }
      ::CloseHandle(probe);
      replace_ = true;
      attributes_ = ::GetFileAttributesW(final_.c_str());
      // The system refuses such a file to writers, but Wine run by root
      // does not: check the attribute itself.
      if (attributes_ != INVALID_FILE_ATTRIBUTES && (attributes_ & FILE_ATTRIBUTE_READONLY)) {
        FailCreate(ERROR_ACCESS_DENIED);
      }
    } else if (const DWORD error = ::GetLastError(); error != ERROR_FILE_NOT_FOUND) {
      FailCreate(error);
    }
    std::random_device random;
    const CleanupLock lock;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = TemporaryName(random);
      // Delete sharing only: the interrupt handler must be able to remove
      // the file while this handle is still open.
      file_ = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) {
        temporary_ = candidate;
        temporary_file_.Register(lock, temporary_);
        return;
      }
      if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS) FailCreate(error);
    }
    FailCreate(ERROR_FILE_EXISTS);
  }

  fs::path path_;  // as the user named it (for messages)
  SaveOptions options_;
  fs::path final_;      // where the file goes, in the system's form
  fs::path temporary_;  // empty when writing in place; the system's form
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool replace_ = false;                        // the target exists and is replaced
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // of the replaced target
  bool in_place_ = false;                       // a device, written directly
  bool committed_ = false;
  bool durable_ = false;          // flushed and closed, not yet named
  TemporaryFile temporary_file_;  // temporary_, for the interrupt cleanup
};

}  // namespace

bool ReplacedByRename(const fs::path& path) {
  const fs::path system = LongPath::ForSystem(path);
  // A device or pipe ("\\.\pipe\NAME", "\\.\NUL") is written in place.
  // Opening it to look would already connect to a pipe and use it up.
  if (IsDevicePath(system)) return false;
  const HANDLE handle =
      ::CreateFileW(system.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
  const bool disk = ::GetFileType(handle) == FILE_TYPE_DISK;
  ::CloseHandle(handle);
  return disk;
}

std::unique_ptr<TargetOutput> OpenTargetOutput(const fs::path& path, SaveOptions options) {
  return std::make_unique<Win32Output>(path, options);
}

namespace {

// Writes through a descriptor's handle, which stays open, as a device is
// written.
class DescriptorOutput : public TargetOutput {
 public:
  explicit DescriptorOutput(int fd) : file_(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) {}

  void Write(const char* data, std::size_t size) override {
    written_ = written_ || size > 0;
    while (size > 0) {
      const DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
      DWORD done = 0;
      if (!::WriteFile(file_, data, chunk, &done, nullptr) || done == 0) {
        throw WriteError(LibTexts::kWriteError);
      }
      data += done;
      size -= done;
    }
  }

  bool Commit() override { return written_; }

 private:
  HANDLE file_;
  bool written_ = false;
};

}  // namespace

std::unique_ptr<TargetOutput> OpenDescriptorOutput(int descriptor) {
  return std::make_unique<DescriptorOutput>(descriptor);
}

bool DescriptorIsFile(int descriptor, const fs::path& file) {
  return LongPath::SameFile(descriptor, file);
}

}  // namespace TargetFiles
