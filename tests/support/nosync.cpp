// Preloaded into a program, turns its syncs into no-ops that report
// success: the build whose syncs do nothing, which the power-loss test must
// catch. With RPK_NOSYNC=files only the syncs of files go, the folders'
// stay: a rename then makes a name durable for bytes that are not.
// (No <unistd.h>: its declarations of these functions would clash.)
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <cstring>

namespace {

bool KeepsSync(int fd) {
  const char* mode = std::getenv("RPK_NOSYNC");
  struct stat st {};
  return mode != nullptr && std::strcmp(mode, "files") == 0 && fstat(fd, &st) == 0 &&
         S_ISDIR(st.st_mode);
}

int Real(const char* name, int fd) {
  auto* real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, name));
  return real(fd);
}

}  // namespace

extern "C" {

int fsync(int fd) { return KeepsSync(fd) ? Real("fsync", fd) : 0; }

int fdatasync(int fd) { return KeepsSync(fd) ? Real("fdatasync", fd) : 0; }

int syncfs(int fd) { return KeepsSync(fd) ? Real("syncfs", fd) : 0; }

void sync() {}

int sync_file_range(int, off_t, off_t, unsigned int) { return 0; }
}
