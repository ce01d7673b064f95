#include "TargetOutput.h"

#include <io.h>
#include <windows.h>

#include <mutex>
#include <random>
#include <set>
#include <string>

#include "InterruptCleanup.h"
#include "LibTexts.h"
#include "LongPath.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace TargetFiles {

namespace {

namespace fs = std::filesystem;

// The temporary files of the saves in progress, for the console's interrupt
// handler, which runs on a thread of its own.
std::mutex pending_mutex;
std::set<std::wstring> pending;
bool ending = false;  // the handler has run: the process is about to end
std::string note;

void AddPending(const fs::path& path) {
  const std::lock_guard lock(pending_mutex);
  if (ending)
    ::DeleteFileW(path.c_str());
  else
    pending.insert(path.native());
}

void RemovePending(const fs::path& path) {
  const std::lock_guard lock(pending_mutex);
  pending.erase(path.native());
}

// A console gets the text as UTF-16, a file or pipe its bytes.
void WriteNote(const std::string& text) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (err == nullptr || err == INVALID_HANDLE_VALUE || text.empty()) return;
  if (::GetConsoleMode(err, &mode)) {
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), length)));
    ::WriteConsoleW(err, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    ::WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  }
}

BOOL WINAPI RemovePendingOnInterrupt(DWORD) {
  {
    const std::lock_guard lock(pending_mutex);
    for (const std::wstring& path : pending) ::DeleteFileW(path.c_str());
    pending.clear();
    ending = true;
    WriteNote(note);
  }
  return FALSE;  // the default handler ends the process
}

class Win32Output : public TargetOutput {
 public:
  Win32Output(fs::path path, SaveOptions options) : path_(std::move(path)), options_(options) {}

  ~Win32Output() override {
    if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
    if (!committed_ && !temporary_.empty()) {
      ::SetFileAttributesW(temporary_.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(temporary_.c_str());
    }
    if (!temporary_.empty()) RemovePending(temporary_);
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

  bool Commit() override {
    if (file_ == INVALID_HANDLE_VALUE) return false;
    const bool flushed = in_place_ || ::FlushFileBuffers(file_);
    const HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (!::CloseHandle(file) || !flushed) FailWrite();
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
    } else if (replace_) {
      if (options_.keep_backup) KeepBackup();
      // ReplaceFileW keeps the target's attributes and security; Wine's
      // keeps only the security, so the attributes go on beforehand too.
      if (attributes_ != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(temporary_.c_str(), attributes_);
      }
      // Without a backup name, a failure to rename the temporary file leaves
      // the target removed (with one, the old target is under the backup
      // name): the plain move below puts the result there.
      if (!::ReplaceFileW(final_.c_str(), temporary_.c_str(), nullptr,
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_UNABLE_TO_MOVE_REPLACEMENT) FailCreate(error);
        if (!::MoveFileExW(temporary_.c_str(), final_.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
          // The old target is gone: the temporary file is now the only copy
          // of the result, so it stays, and the message says where.
          const DWORD move_error = ::GetLastError();
          const fs::path kept = temporary_;
          RemovePending(temporary_);
          temporary_.clear();
          throw WriteError(CreateErrorMessage(path_, static_cast<int>(move_error)) +
                           LibTexts::ResultKept(TextLines::FullPathText(kept)));
        }
      }
    } else {
      Move();
    }
    committed_ = true;
    return true;
  }

 private:
  [[noreturn]] void FailCreate(DWORD error) const {
    throw WriteError(CreateErrorMessage(path_, static_cast<int>(error)));
  }

  [[noreturn]] static void FailWrite() { throw WriteError(LibTexts::kWriteError); }

  // The old target also under the first free backup name: a hard link (a
  // copy where the file system has none), neither of which replaces, so an
  // earlier backup always stays.
  void KeepBackup() {
    for (unsigned number = 0; number < kMaxBackups; ++number) {
      const fs::path backup = BackupPath(final_, number);
      if (::CreateHardLinkW(backup.c_str(), final_.c_str(), nullptr)) return;
      DWORD error = ::GetLastError();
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
    // The full path: ReplaceFileW and MoveFileExW may refuse a bare name.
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
    // A short name of its own, so that the longest target name still has
    // room for it.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = LongPath::ForSystem(
          final_.parent_path() / (L"~rpk" + std::to_wstring(random() % 1000000) + L".tmp"));
      // Delete sharing only: the interrupt handler must be able to remove
      // the file while this handle is still open.
      file_ = ::CreateFileW(candidate.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file_ != INVALID_HANDLE_VALUE) {
        temporary_ = candidate;
        AddPending(temporary_);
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
};

}  // namespace

bool ReplacedByRename(const fs::path& path) {
  const fs::path system = LongPath::ForSystem(path);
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
  BY_HANDLE_FILE_INFORMATION open{}, named{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &open)) return false;
  const HANDLE other =
      ::CreateFileW(file.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool got = ::GetFileInformationByHandle(other, &named);
  ::CloseHandle(other);
  return got && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

// Ctrl-C, Ctrl-Break and closing the console end the process after the
// handler; its temporary file goes first.
void InstallInterruptCleanup() { ::SetConsoleCtrlHandler(RemovePendingOnInterrupt, TRUE); }

void SetInterruptNote(std::string_view text) {
  const std::lock_guard lock(pending_mutex);
  note.assign(text.substr(0, 1000));
}

// The console's own thread runs the handler; no thread of the program's
// takes the interrupts.
void StartThreadWithoutInterrupts(const std::function<void()>& start) { start(); }

}  // namespace TargetFiles
