#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "InterruptCleanup.h"
#include "InterruptRegistry.h"

namespace TargetFiles {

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
  Registry::Get().EndRun(WriteBytes);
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

void StartWaitingForInterrupts() {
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
}

void TemporaryFile::Register(const CleanupLock&, int folder, std::string name) {
  folder_ = folder;
  name_ = std::move(name);
  Enter();
}

void TemporaryFile::Delete() const { ::unlinkat(folder_, name_.c_str(), 0); }

}  // namespace TargetFiles
