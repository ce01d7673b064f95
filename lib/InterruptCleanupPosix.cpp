#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "InterruptCleanup.h"

namespace TargetFiles {

// What the waiting thread reads, all under the mutex. Never destroyed: the
// waiting thread may still use it while the process exits.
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

// The signals whose default action ends the process and that come from
// outside: interrupts, termination, timers, the user signals, a processor
// limit, and the real-time signals. SIGABRT and the faults of the program
// itself (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) are not among
// them: the program is in no state to clean up after them, and the
// debuggers and sanitizers use them.
sigset_t EndingSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU}) {
    sigaddset(&signals, signal);
  }
#if defined(__linux__)
  for (const int signal : {SIGPOLL, SIGPWR, SIGSTKFLT}) sigaddset(&signals, signal);
#endif
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
  return signals;
}

void WriteBytes(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

[[noreturn]] void WaitForInterrupt(sigset_t waited) {
#if defined(__linux__)
  ::pthread_setname_np(::pthread_self(), "interrupts");  // for debuggers and tests
#endif
  int signal = 0;
  while (::sigwait(&waited, &signal) != 0) {
  }
  Registry& registry = Registry::Get();
  // Never unlocked: no temporary file is created or renamed from here on.
  registry.mutex.lock();
  registry.RemoveAll();
  const std::string text = registry.lead + registry.line + registry.note;
  if (!text.empty()) (registry.writer ? registry.writer : WriteBytes)(text);
  // End as the signal ends a process, so the parent sees 128 + the signal.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigaction(signal, &action, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached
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
    const sigset_t ending = EndingSignals();
    sigset_t waited;
    sigemptyset(&waited);
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
      if (sigismember(&ending, signal) != 1) continue;
      // One ignored from the start, or taken by someone else already (a
      // sanitizer, a profiler), is left as it is.
      struct sigaction old {};
      if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
          (old.sa_flags & SA_SIGINFO) == 0) {
        sigaddset(&waited, signal);
      }
    }
    // A write to a closed pipe fails (EPIPE) and is reported as any failed
    // write; past a file size limit the same (EFBIG), for that file only.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    ::pthread_sigmask(SIG_BLOCK, &waited, nullptr);
    try {
      std::thread(WaitForInterrupt, waited).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the signals end the process as they would, and
      // only a named temporary file (no O_TMPFILE) can be left.
      ::pthread_sigmask(SIG_UNBLOCK, &waited, nullptr);
    }
  });
}

void SetInterruptNote(std::string_view text, std::string_view lead) {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.mutex);
  registry.note = text;
  registry.lead = lead;
}

CleanupLock::CleanupLock() : lock_(Registry::Get().mutex) {}

void TemporaryFile::Register(const CleanupLock&, int folder, std::string name) {
  folder_ = folder;
  name_ = std::move(name);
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

void TemporaryFile::Delete() const { ::unlinkat(folder_, name_.c_str(), 0); }

}  // namespace TargetFiles
