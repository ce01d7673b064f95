// Preloaded into the command line by the shell tests (LD_PRELOAD), so that a
// run stops at a known point instead of being caught by a delay:
//
//   RPK_STOP_AT=write       a write of half a megabyte or more to a regular file
//                           (the first buffer of a target, not a small one)
//   RPK_STOP_AT=read:PATH   after the first read of PATH
//   RPK_STOP_AT=tmpfile     the open of a nameless temporary file
//   RPK_STOP_SAY=FIFO       where to say "stopped" (each thread once at most)
//   RPK_STOP_RESUME=FIFO    read one byte from it, then go on; without it
//                           the thread stays stopped for good
//   RPK_STOP_ABORT=1        abort() there instead
//   RPK_NO_TMPFILE=1        O_TMPFILE fails, as on a file system without it
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

template <typename F>
F Next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

bool StopsAt(const char* point) {
  const char* at = Env("RPK_STOP_AT");
  return at != nullptr && std::strcmp(at, point) == 0;
}

// Once per thread: a resumed run goes on to its end.
void Stop() {
  static thread_local bool stopped = false;
  if (std::exchange(stopped, true)) return;
  if (Env("RPK_STOP_ABORT") != nullptr) std::abort();
  if (const char* say = Env("RPK_STOP_SAY")) {
    const int fd = ::open(say, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n =
          Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, "stopped\n", 8);
      ::close(fd);
    }
  }
  if (const char* resume = Env("RPK_STOP_RESUME")) {
    const int fd = ::open(resume, O_RDONLY | O_CLOEXEC);
    char byte;
    if (fd >= 0) {
      [[maybe_unused]] const ssize_t n =
          Next<ssize_t (*)(int, void*, size_t)>("read")(fd, &byte, 1);
      ::close(fd);
    }
    return;
  }
  for (;;) ::pause();
}

bool IsRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// After the first read of the file RPK_STOP_AT=read:PATH names.
void AfterRead(int fd) {
  static std::atomic<bool> stopped{false};
  const char* at = Env("RPK_STOP_AT");
  if (at == nullptr || std::strncmp(at, "read:", 5) != 0 || stopped.load()) return;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
  if (size <= 0) return;
  path[size] = '\0';
  if (std::strcmp(path, at + 5) == 0 && !stopped.exchange(true)) Stop();
}

int OpenAt(int folder, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (Env("RPK_NO_TMPFILE") != nullptr) {
      errno = EOPNOTSUPP;
      return -1;
    }
    if (StopsAt("tmpfile")) Stop();
  }
  return Next<int (*)(int, const char*, int, ...)>("openat")(folder, path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
  const ssize_t n = Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, data, size);
  if (size >= (1u << 19) && StopsAt("write") && IsRegular(fd)) Stop();
  return n;
}

ssize_t read(int fd, void* data, size_t size) {
  const ssize_t n = Next<ssize_t (*)(int, void*, size_t)>("read")(fd, data, size);
  AfterRead(fd);
  return n;
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
  const ssize_t n = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, data, size, offset);
  AfterRead(fd);
  return n;
}

ssize_t pread64(int fd, void* data, size_t size, off_t offset) {
  const ssize_t n = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread64")(fd, data, size, offset);
  AfterRead(fd);
  return n;
}

int openat(int folder, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, unsigned));
    va_end(args);
  }
  return OpenAt(folder, path, flags, mode);
}

// The same function on 64-bit systems, so the same stop.
int openat64(int folder, const char* path, int flags, ...) __attribute__((alias("openat")));

}  // extern "C"
