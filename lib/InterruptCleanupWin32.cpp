#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "InterruptCleanup.h"

namespace TargetFiles {

// What the console's handler reads, all under the mutex. Never destroyed:
// the handler may still use it while the process exits.
struct Registry {
  std::mutex mutex;
  std::set<const TemporaryFile*> files;
  std::string line, lead, note;
  NoteWriter writer = nullptr;

  static Registry& Get() {
    static Registry& registry = *new Registry;
    return registry;
  }

  void RemoveAll() const {
    for (const TemporaryFile* file : files) file->Delete();
  }
};

namespace {

// A console gets the text as UTF-16, a file or pipe its bytes.
void WriteBytes(std::string_view text) {
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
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

// Runs on the console's own thread, for Ctrl-C, Ctrl-Break and closing the
// console.
BOOL WINAPI EndOnInterrupt(DWORD) {
  Registry& registry = Registry::Get();
  // Never unlocked: no temporary file is created or renamed from here on.
  registry.mutex.lock();
  registry.RemoveAll();
  const std::string text = registry.lead + registry.line + registry.note;
  if (!text.empty()) (registry.writer ? registry.writer : WriteBytes)(text);
  // The code the system's own handler ends a program with, which cmd shows
  // as -1073741510: a script sees that the run did not finish. Nothing else
  // of the program runs, so no thread can meet the lock held here.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void InstallInterruptCleanup(std::string_view line, NoteWriter writer) {
  static std::once_flag once;
  std::call_once(once, [&] {
    Registry& registry = Registry::Get();
    {
      const std::lock_guard lock(registry.mutex);
      registry.line = line;
      registry.writer = writer;
    }
    // A process started with Ctrl-C ignored is not called for it.
    ::SetConsoleCtrlHandler(EndOnInterrupt, TRUE);
  });
}

void SetInterruptNote(std::string_view text, std::string_view lead) {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  registry.note = text;
  registry.lead = lead;
}

CleanupLock::CleanupLock() : lock_(Registry::Get().mutex) {}

void TemporaryFile::Register(const CleanupLock&, std::filesystem::path path) {
  path_ = std::move(path);
  Registry::Get().files.insert(this);
  registered_ = true;
}

void TemporaryFile::Remove() {
  if (!registered_) return;
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  Delete();
  registry.files.erase(this);
  registered_ = false;
}

void TemporaryFile::Release() {
  if (!registered_) return;
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  registry.files.erase(this);
  registered_ = false;
}

// The file may still be open in the save: it was opened with delete sharing,
// so it goes when the last handle is closed.
void TemporaryFile::Delete() const {
  ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path_.c_str());
}

}  // namespace TargetFiles
