#include <windows.h>

#include <string>
#include <utility>

#include "InterruptCleanup.h"
#include "InterruptRegistry.h"

namespace TargetFiles {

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
  Registry::Get().EndRun(WriteBytes);
  // The code the system's own handler ends a program with, which cmd shows
  // as -1073741510: a script sees that the run did not finish. Nothing else
  // of the program runs, so no thread can meet the lock EndRun keeps.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

}  // namespace

void StartWaitingForInterrupts() {
  // A process started with Ctrl-C ignored is not called for it.
  ::SetConsoleCtrlHandler(EndOnInterrupt, TRUE);
}

void TemporaryFile::Register(const CleanupLock&, std::filesystem::path path) {
  path_ = std::move(path);
  Enter();
}

// The file may still be open in the save: it was opened with delete sharing,
// so it goes when the last handle is closed.
void TemporaryFile::Delete() const {
  ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path_.c_str());
}

}  // namespace TargetFiles
