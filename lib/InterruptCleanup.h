// The save's side of interrupts: a temporary file must not outlive a run
// that the user ends. The registry is shared (InterruptCleanup.cpp); how an
// interrupt is waited for and a file removed is each system's
// (InterruptCleanupPosix.cpp, InterruptCleanupWin32.cpp).
//
// POSIX: the signals that end a process and come from outside are blocked
// in every thread, and one thread of ours waits for them; it removes the
// registered temporary files under a mutex, writes the note and ends the
// process as the signal would. Windows: the console's handler does the same
// on the console's own thread for Ctrl-C, Ctrl-Break and closing the console.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace TargetFiles {

// Writes UTF-8 text to standard error as the program writes its other
// messages there (flushed); it runs on the thread that handles the
// interrupt, which any thread of the program may be stopped at.
using NoteWriter = void (*)(std::string_view utf8);

// Call first thing in main, before any thread starts (the window toolkit's
// among them): on POSIX the interrupts are blocked here, and every thread
// started afterwards inherits that. A signal the process was started
// ignoring stays ignored (so does Ctrl-C on Windows); SIGPIPE is ignored, so
// a closed pipe is a failed write; SIGXFSZ too, so a file size limit is one.
// SIGABRT and the faults of the program itself are not caught: they end the
// process at once. `line`, ending in a line break, is written on an
// interrupt before the note (empty: nothing); `writer` writes (null: the
// bytes as they are). Later calls do nothing.
void InstallInterruptCleanup(std::string_view line = {}, NoteWriter writer = nullptr);

// What an interrupt writes after `line` (a batch's summary so far, ending in
// a line break), and `lead` before it (what clears a progress line); both
// empty for nothing.
void SetInterruptNote(std::string_view text, std::string_view lead = {});

// Holds an interrupt back while a thread creates a temporary file and
// registers it, so that one coming in between finds the file. Once an
// interrupt is being handled, it is never given: the process ends first.
class CleanupLock {
 public:
  CleanupLock();
  CleanupLock(const CleanupLock&) = delete;
  CleanupLock& operator=(const CleanupLock&) = delete;

 private:
  std::unique_lock<std::mutex> lock_;
};

// A temporary file that an interrupt removes while it is registered.
class TemporaryFile {
 public:
  TemporaryFile() = default;
  // Removes the file if it is still registered.
  ~TemporaryFile() { Remove(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Registers the file just created under `lock` (held since before it was
  // created): on POSIX `name` in the folder open as `folder`, which must
  // stay open while registered; on Windows the full path in the system's
  // form.
#ifdef _WIN32
  void Register(const CleanupLock& lock, std::filesystem::path path);
#else
  void Register(const CleanupLock& lock, int folder, std::string name);
#endif

  // Removes the file and unregisters it at once, so that an interrupt
  // meanwhile finds it or nothing. Not with a CleanupLock held.
  void Remove();

  // Unregisters without removing: the file has its final name now. Not with
  // a CleanupLock held.
  void Release();

 private:
  friend struct Registry;
  // Adds this file to the registry; the caller holds a CleanupLock.
  void Enter();
  void Delete() const;

#ifdef _WIN32
  std::filesystem::path path_;
#else
  int folder_ = -1;
  std::string name_;
#endif
  bool registered_ = false;
};

}  // namespace TargetFiles
