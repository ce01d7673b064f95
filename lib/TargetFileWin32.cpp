#include "TargetOutput.h"

#include <io.h>
#include <windows.h>

#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "InterruptCleanup.h"
#include "LibTexts.h"
#include "LongPath.h"
#include "TargetFile.h"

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
  Win32Output(fs::path path, bool keep_backup)
      : path_(std::move(path)), keep_backup_(keep_backup) {}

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
    if (replace_) {
      // The result takes the old target's attributes and access rights
      // before it takes its name.
      if (attributes_ != INVALID_FILE_ATTRIBUTES) {
        ::SetFileAttributesW(temporary_.c_str(), attributes_);
      }
      CopyAccessRights();
      if (keep_backup_) KeepBackup();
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

  // The old target also under NAME.bak while it keeps its own name: a hard
  // link (a copy where the file system has no links) under a temporary name,
  // renamed over an older backup. A failure leaves both names as they were.
  void KeepBackup() {
    const fs::path backup(final_.native() + L".bak");
    fs::path linked;
    std::random_device random;
    for (int attempt = 0; attempt < 100 && linked.empty(); ++attempt) {
      const fs::path candidate = TemporaryName(random);
      AddPending(candidate);
      if (::CreateHardLinkW(candidate.c_str(), final_.c_str(), nullptr) ||
          (IsLinkUnsupported(::GetLastError()) &&
           ::CopyFileW(final_.c_str(), candidate.c_str(), TRUE))) {
        linked = candidate;
        break;
      }
      const DWORD error = ::GetLastError();
      RemovePending(candidate);
      if (error == ERROR_FILE_NOT_FOUND) return;  // the old target has gone: nothing to keep
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
        throw WriteError(
            CreateErrorMessage(fs::path(path_.native() + L".bak"), static_cast<int>(error)));
      }
    }
    if (linked.empty()) FailCreate(ERROR_FILE_EXISTS);
    if (!::MoveFileExW(linked.c_str(), backup.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      ::DeleteFileW(linked.c_str());
      RemovePending(linked);
      throw WriteError(
          CreateErrorMessage(fs::path(path_.native() + L".bak"), static_cast<int>(error)));
    }
    RemovePending(linked);
  }

  static bool IsLinkUnsupported(DWORD error) {
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED ||
           error == ERROR_ACCESS_DENIED;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path candidate = TemporaryName(random);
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
  bool keep_backup_;
  fs::path final_;      // where the file goes, in the system's form
  fs::path temporary_;  // empty when writing in place; the system's form
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool replace_ = false;                        // the target exists and is replaced
  DWORD attributes_ = INVALID_FILE_ATTRIBUTES;  // of the replaced target
  bool in_place_ = false;                       // a device, written directly
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<TargetOutput> OpenTargetOutput(const fs::path& path, bool keep_backup) {
  return std::make_unique<Win32Output>(path, keep_backup);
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
