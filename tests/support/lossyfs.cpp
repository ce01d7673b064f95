// lossyfs: a file system that forgets what was never made durable, for the
// power-loss test. Every operation goes through to a backing folder (the
// live state); beside it the daemon keeps a model of what the disk holds:
//   - a file's bytes become durable at an fsync/fdatasync of the file, and
//     then belong to its inode, whatever name it has later;
//   - a folder's entries (names to inodes) become durable at an fsync of
//     that folder, all at once; a new folder starts empty in the model.
// Nothing else makes anything durable: a FUSE daemon never hears of sync(2)
// or syncfs(2) (the kernel answers them itself), so they count for nothing
// here, as on the weakest file system POSIX allows.
//
// The operations that change something are counted. After the K-th (--cut
// K) the daemon writes the durable image out (--image DIR), the power cut,
// and then holds every further changing operation for good, so that the
// program stands still where it is and the test can read what it reported
// so far. Without a cut, the image is written at unmount.
//
//   lossyfs --cut K --image DIR --notify FIFO --status FILE BACKING MOUNTPOINT
//
// FIFO receives "ready" once mounted and "frozen" when the first operation
// after the cut is held. FILE receives "cut K" or "end N" (N operations).
// The backing folder must give no inode number twice (tmpfs does not).
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct Entry {
  char type;  // 'f' file, 'd' folder, 'l' symbolic link
  ino_t ino;
};
using Folder = std::map<std::string, Entry>;

std::string backing;
std::string image;
std::string notify_path;
std::string status_path;
long cut_at = 0;  // 0: never

std::mutex mutex;
long count = 0;
bool cut = false;
bool frozen_told = false;
ino_t root_ino = 0;
std::map<ino_t, Folder> durable_folders;
std::map<ino_t, std::string> durable_data;
std::map<ino_t, std::string> durable_links;
std::map<ino_t, bool> seen;  // every inode the daemon has met

std::string Real(const char* path) { return backing + path; }

void Die(const std::string& what) {
  std::fprintf(stderr, "lossyfs: %s\n", what.c_str());
  std::_Exit(2);
}

void WriteTo(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("cannot write " + path);
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    Die("cannot write " + path);
  ::close(fd);
}

void Notify(const std::string& line) {
  const int fd = ::open(notify_path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) Die("cannot open " + notify_path);
  const std::string text = line + "\n";
  if (::write(fd, text.data(), text.size()) < 0) Die("cannot write " + notify_path);
  ::close(fd);
}

std::string ReadAll(int fd) {
  std::string data;
  char block[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, block, sizeof block, at);
    if (n < 0) Die("cannot read a file back");
    if (n == 0) return data;
    data.append(block, static_cast<std::size_t>(n));
    at += n;
  }
}

char TypeOf(mode_t mode) { return S_ISDIR(mode) ? 'd' : S_ISLNK(mode) ? 'l' : 'f'; }

// The live entries of a folder, as the model holds them once durable.
Folder LiveFolder(const std::string& path) {
  Folder folder;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) Die("cannot list " + path);
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::lstat((path + "/" + name).c_str(), &st) != 0) Die("cannot stat " + path + "/" + name);
    folder[name] = {TypeOf(st.st_mode), st.st_ino};
    if (S_ISLNK(st.st_mode)) {
      char to[4096];
      const ssize_t n = ::readlink((path + "/" + name).c_str(), to, sizeof to);
      if (n >= 0) durable_links[st.st_ino] = std::string(to, static_cast<std::size_t>(n));
    }
    if (S_ISDIR(st.st_mode)) durable_folders.try_emplace(st.st_ino);
  }
  ::closedir(dir);
  return folder;
}

// At mount, everything already there is durable.
void TakeAll(const std::string& path, ino_t ino) {
  seen[ino] = true;
  durable_folders[ino] = LiveFolder(path);
  for (const auto& [name, entry] : durable_folders[ino]) {
    const std::string child = path + "/" + name;
    seen[entry.ino] = true;
    if (entry.type == 'd') TakeAll(child, entry.ino);
    if (entry.type == 'f') {
      const int fd = ::open(child.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) Die("cannot read " + child);
      durable_data[entry.ino] = ReadAll(fd);
      ::close(fd);
    }
  }
}

void WriteImage(const std::string& path, ino_t folder_ino, int depth) {
  if (depth > 64) Die("folders in a loop");
  for (const auto& [name, entry] : durable_folders[folder_ino]) {
    const std::string child = path + "/" + name;
    if (entry.type == 'd') {
      if (::mkdir(child.c_str(), 0755) != 0) Die("cannot create " + child);
      WriteImage(child, entry.ino, depth + 1);
    } else if (entry.type == 'l') {
      if (::symlink(durable_links[entry.ino].c_str(), child.c_str()) != 0)
        Die("cannot create " + child);
    } else {
      // A file whose bytes were never synced comes back empty.
      WriteTo(child, durable_data[entry.ino]);
    }
  }
}

// A new inode: one met before would mix the model's files up.
void Born(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (seen[st.st_ino]) Die("the backing folder gave an inode number twice: " + path);
  seen[st.st_ino] = true;
}

// Runs a changing operation `op` (returns 0 or -errno) and counts it when it
// succeeds; after the cut it is held for good.
template <class F>
int Change(F op) {
  std::unique_lock lock(mutex);
  if (cut) {
    if (!frozen_told) {
      frozen_told = true;
      Notify("frozen");
    }
    lock.unlock();
    for (;;) ::pause();
  }
  const int result = op();
  if (result < 0) return result;
  if (++count == cut_at) {
    cut = true;
    WriteImage(image, root_ino, 0);
    WriteTo(status_path, "cut " + std::to_string(count) + "\n");
  }
  return result;
}

int Errno(int result) { return result < 0 ? -errno : result; }

int Getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (fi != nullptr) return Errno(::fstat(static_cast<int>(fi->fh), st));
  return Errno(::lstat(Real(path).c_str(), st));
}

int Readlink(const char* path, char* to, size_t size) {
  const ssize_t n = ::readlink(Real(path).c_str(), to, size - 1);
  if (n < 0) return -errno;
  to[n] = '\0';
  return 0;
}

int Opendir(const char* path, fuse_file_info* fi) {
  const int fd = ::open(Real(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Releasedir(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

std::string FolderPath(const fuse_file_info* fi) {
  return "/proc/self/fd/" + std::to_string(fi->fh);
}

int Readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  DIR* dir = ::opendir(FolderPath(fi).c_str());
  if (dir == nullptr) return -errno;
  while (const dirent* e = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    if (fill(buffer, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(dir);
  return 0;
}

int Mknod(const char* path, mode_t mode, dev_t dev) {
  return Change([&] {
    const int r = Errno(::mknod(Real(path).c_str(), mode, dev));
    if (r == 0) Born(Real(path));
    return r;
  });
}

int Mkdir(const char* path, mode_t mode) {
  return Change([&] {
    const int r = Errno(::mkdir(Real(path).c_str(), mode));
    if (r == 0) Born(Real(path));
    return r;
  });
}

int Symlink(const char* to, const char* path) {
  return Change([&] {
    const int r = Errno(::symlink(to, Real(path).c_str()));
    if (r == 0) Born(Real(path));
    return r;
  });
}

int Unlink(const char* path) {
  return Change([&] { return Errno(::unlink(Real(path).c_str())); });
}

int Rmdir(const char* path) {
  return Change([&] { return Errno(::rmdir(Real(path).c_str())); });
}

int Rename(const char* from, const char* to, unsigned int flags) {
  return Change([&] {
    return Errno(::renameat2(AT_FDCWD, Real(from).c_str(), AT_FDCWD, Real(to).c_str(), flags));
  });
}

int Link(const char* from, const char* to) {
  return Change([&] { return Errno(::link(Real(from).c_str(), Real(to).c_str())); });
}

int Chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  return Change([&] {
    if (fi != nullptr) return Errno(::fchmod(static_cast<int>(fi->fh), mode));
    return Errno(::chmod(Real(path).c_str(), mode));
  });
}

int Chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  return Change([&] {
    if (fi != nullptr) return Errno(::fchown(static_cast<int>(fi->fh), uid, gid));
    return Errno(::lchown(Real(path).c_str(), uid, gid));
  });
}

int Truncate(const char* path, off_t size, fuse_file_info* fi) {
  return Change([&] {
    if (fi != nullptr) return Errno(::ftruncate(static_cast<int>(fi->fh), size));
    return Errno(::truncate(Real(path).c_str(), size));
  });
}

int Utimens(const char* path, const timespec times[2], fuse_file_info* fi) {
  return Change([&] {
    if (fi != nullptr) return Errno(::futimens(static_cast<int>(fi->fh), times));
    return Errno(::utimensat(AT_FDCWD, Real(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
  });
}

int Create(const char* path, mode_t mode, fuse_file_info* fi) {
  return Change([&] {
    const int fd = ::open(Real(path).c_str(), fi->flags | O_CLOEXEC, mode);
    if (fd < 0) return -errno;
    fi->fh = static_cast<uint64_t>(fd);
    Born(Real(path));
    return 0;
  });
}

int Open(const char* path, fuse_file_info* fi) {
  // Truncation at open comes as its own operation (no atomic_o_trunc).
  const int fd = ::open(Real(path).c_str(), (fi->flags & ~O_TRUNC) | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* to, size_t size, off_t at, fuse_file_info* fi) {
  return Errno(static_cast<int>(::pread(static_cast<int>(fi->fh), to, size, at)));
}

int Write(const char*, const char* from, size_t size, off_t at, fuse_file_info* fi) {
  return Change(
      [&] { return Errno(static_cast<int>(::pwrite(static_cast<int>(fi->fh), from, size, at))); });
}

int Statfs(const char* path, struct statvfs* st) {
  return Errno(::statvfs(Real(path).c_str(), st));
}

int Release(const char*, fuse_file_info* fi) {
  ::close(static_cast<int>(fi->fh));
  return 0;
}

int Fsync(const char*, int, fuse_file_info* fi) {
  return Change([&] {
    struct stat st {};
    if (::fstat(static_cast<int>(fi->fh), &st) != 0) return -errno;
    // The program's descriptor may be write-only.
    const std::string self = "/proc/self/fd/" + std::to_string(fi->fh);
    const int fd = ::open(self.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -errno;
    durable_data[st.st_ino] = ReadAll(fd);
    ::close(fd);
    return 0;
  });
}

int Fsyncdir(const char*, int, fuse_file_info* fi) {
  return Change([&] {
    struct stat st {};
    if (::fstat(static_cast<int>(fi->fh), &st) != 0) return -errno;
    durable_folders[st.st_ino] = LiveFolder(FolderPath(fi));
    return 0;
  });
}

int Access(const char* path, int mode) { return Errno(::access(Real(path).c_str(), mode)); }

int Fallocate(const char*, int mode, off_t at, off_t size, fuse_file_info* fi) {
  return Change([&] {
    const int r = ::fallocate(static_cast<int>(fi->fh), mode, at, size);
    return r == 0 ? 0 : -errno;
  });
}

void* Init(fuse_conn_info*, fuse_config* config) {
  config->use_ino = 1;
  // An unlinked file that is still open stays nameless instead of being
  // renamed to a hidden name, as on a disk.
  config->hard_remove = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  Notify("ready");
  return nullptr;
}

void Destroy(void*) {
  const std::lock_guard lock(mutex);
  if (cut) return;
  WriteImage(image, root_ino, 0);
  WriteTo(status_path, "end " + std::to_string(count) + "\n");
}

[[noreturn]] void Usage() {
  std::fprintf(stderr,
               "usage: lossyfs --cut K --image DIR --notify FIFO --status FILE BACKING "
               "MOUNTPOINT\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> places;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (arg == "--cut") {
      cut_at = std::strtol(value().c_str(), nullptr, 10);
    } else if (arg == "--image") {
      image = value();
    } else if (arg == "--notify") {
      notify_path = value();
    } else if (arg == "--status") {
      status_path = value();
    } else {
      places.push_back(arg);
    }
  }
  if (places.size() != 2 || image.empty() || notify_path.empty() || status_path.empty()) Usage();
  // The daemon works from "/" once mounted.
  for (std::string* path : {&image, &notify_path, &status_path}) {
    *path = std::filesystem::absolute(*path).string();
  }
  char* full = ::realpath(places[0].c_str(), nullptr);
  if (full == nullptr) Die("no backing folder " + places[0]);
  backing = full;
  std::free(full);
  struct stat st {};
  if (::lstat(backing.c_str(), &st) != 0) Die("cannot stat " + backing);
  root_ino = st.st_ino;
  TakeAll(backing, root_ino);

  static const struct fuse_operations operations = [] {
    fuse_operations o{};
    o.getattr = Getattr;
    o.readlink = Readlink;
    o.mknod = Mknod;
    o.mkdir = Mkdir;
    o.unlink = Unlink;
    o.rmdir = Rmdir;
    o.symlink = Symlink;
    o.rename = Rename;
    o.link = Link;
    o.chmod = Chmod;
    o.chown = Chown;
    o.truncate = Truncate;
    o.open = Open;
    o.read = Read;
    o.write = Write;
    o.statfs = Statfs;
    o.release = Release;
    o.fsync = Fsync;
    o.opendir = Opendir;
    o.readdir = Readdir;
    o.releasedir = Releasedir;
    o.fsyncdir = Fsyncdir;
    o.init = Init;
    o.destroy = Destroy;
    o.access = Access;
    o.create = Create;
    o.utimens = Utimens;
    o.fallocate = Fallocate;
    return o;
  }();
  std::vector<char*> fuse_args = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-o"),
                                  const_cast<char*>("fsname=lossyfs"),
                                  const_cast<char*>(places[1].c_str())};
  return fuse_main(static_cast<int>(fuse_args.size()), fuse_args.data(), &operations, nullptr);
}
