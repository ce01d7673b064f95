#include "SourceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "SystemErrors.h"
#include "TextLines.h"

namespace TextLines {

namespace {

// Reads until `size` bytes are in or the file ends, as `read_some(to, want,
// done)` (a read or a pread) gives them.
template <class F>
std::size_t ReadFully(const std::filesystem::path& path, char* data, std::size_t size,
                      F read_some) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read_some(data + got, size - got, got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throw OpenError(path, SystemErrors::Text(errno));
    }
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace

// POSIX has no share modes: other programs can write the file while it is
// read. The conversion notices a change between its passes instead.
SourceFile::SourceFile(const std::filesystem::path& path) : path_(path) {
  int fd;
  do fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) throw OpenError(path_, SystemErrors::Text(errno));
  handle_ = fd;
}

SourceFile::~SourceFile() { ::close(static_cast<int>(handle_)); }

std::size_t SourceFile::Read(char* data, std::size_t size) {
  return ReadFully(path_, data, size, [this](char* to, std::size_t want, std::size_t) {
    return ::read(static_cast<int>(handle_), to, want);
  });
}

std::uint64_t SourceFile::Size() {
  struct stat status;
  if (::fstat(static_cast<int>(handle_), &status) != 0)
    throw OpenError(path_, SystemErrors::Text(errno));
  return static_cast<std::uint64_t>(status.st_size);
}

SourceFile::Stamp SourceFile::Stamped() {
  struct stat status;
  if (::fstat(static_cast<int>(handle_), &status) != 0)
    throw OpenError(path_, SystemErrors::Text(errno));
  auto nanoseconds = [](const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
  };
  return {static_cast<std::uint64_t>(status.st_size), nanoseconds(status.st_mtim),
          nanoseconds(status.st_ctim)};
}

std::size_t SourceFile::ReadAt(std::uint64_t offset, char* data, std::size_t size) {
  return ReadFully(path_, data, size, [this, offset](char* to, std::size_t want, std::size_t done) {
    return ::pread(static_cast<int>(handle_), to, want, static_cast<off_t>(offset + done));
  });
}

void SourceFile::Rewind() {
  if (::lseek(static_cast<int>(handle_), 0, SEEK_SET) < 0)
    throw OpenError(path_, SystemErrors::Text(errno));
}

}  // namespace TextLines
