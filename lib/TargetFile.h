// Writing the target so that a failed run never leaves a half-written file:
// the bytes go to a temporary file beside the target, which replaces the
// target with one rename only after everything is written and on the disk.
// Standard output is a target too, written in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace TargetFiles {

class TargetOutput;

// A target that cannot be created or written; the message is ready to show.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A save without replacing found the target there at its final step: the
// target is kept as it was and nothing of the run remains.
class TargetExists : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a save asks of an existing target.
struct SaveOptions {
  // Keep the replaced file under a backup name (see BackupPath).
  bool keep_backup = false;
  // Never replace: an existing target (also one created while the run went
  // on) is kept and Commit throws TargetExists.
  bool no_replace = false;
};

// Backups never replace one another: the first is NAME.bak, the later ones
// NAME.bak.001 to NAME.bak.999, zero-padded so that a listing sorted by name
// shows them in the order they were taken. `number` 0 is NAME.bak.
inline constexpr unsigned kMaxBackups = 1000;
std::filesystem::path BackupPath(const std::filesystem::path& target, unsigned number);

#ifdef _WIN32
// Whether a path in the system's form names a device or pipe ("\\.\...")
// rather than a file on a disk. Such a target is written in place, and is
// never opened just to look: a pipe would take the look for its writer.
bool IsDevicePath(const std::filesystem::path& system_form);
#endif

// Whether a save to `path` puts a new file in place with a rename (a
// regular file is there, links followed, or none), rather than writing a
// device or one of the process's open descriptors in place.
bool ReplacedByRename(const std::filesystem::path& path);

// Whether bytes written through `descriptor` would land in `file` itself:
// a run that wrote there would overwrite the source it reads.
bool DescriptorIsFile(int descriptor, const std::filesystem::path& file);

class TargetFile {
 public:
  // Nothing is created until the first bytes are written, so an empty result
  // leaves the file system as it was. `path` "-" is not special here.
  // `options`: see OpenTargetOutput.
  explicit TargetFile(std::filesystem::path path, SaveOptions options = {});
  // Writes through an open descriptor (standard output) in place. What went
  // out there cannot be taken back, so a failure to write is thrown at once.
  struct Descriptor {
    int descriptor;
  };
  explicit TargetFile(Descriptor descriptor);
  // Removes whatever a run that did not commit created.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // A failure to create or write the file is held until Commit, where a run
  // that saves its result at the end would meet it; the bytes that follow
  // it are dropped. Throws WriteError for a failure at once only when
  // writing through a descriptor.
  void Write(std::string_view bytes);

  // `line` followed by CR LF.
  void WriteLine(std::string_view line) {
    if (line.size() + 2 <= capacity_ - used_) {
      std::memcpy(buffer_.get() + used_, line.data(), line.size());
      used_ += line.size();
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
    } else {
      Write(line);
      Write("\r\n");
    }
  }

  // Flushes and puts the target in place. Returns false when nothing was
  // written, so no file exists. Throws WriteError, also for a failure held
  // since an earlier Write; TargetExists for a target that a save without
  // replacing found there.
  bool Commit();

  // Bytes written so far, also those still in the buffer.
  std::uint64_t Size() const { return size_ + used_; }

 private:
  friend class CommitGroup;
  // All bytes are in: what the buffer holds goes to the file, which is
  // created now if it was not yet. A failure is held for the commit.
  void Finish();
  void Flush();
  void Send(const char* data, std::size_t size);
  // Room for `size` more bytes: a larger buffer up to its full size, or an
  // empty one.
  void MakeRoom(std::size_t size);

  TargetFile(std::unique_ptr<TargetOutput> output, bool hold_failures);

  std::unique_ptr<TargetOutput> output_;
  bool hold_failures_;
  static constexpr std::size_t kBufferSize = 1 << 20;
  // The buffer starts small and doubles as the bytes come, so that a small
  // file never costs the whole of it.
  static constexpr std::size_t kFirstBufferSize = 8 << 10;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t size_ = 0;
  bool finished_ = false;  // Finish has run
  std::string failure_;    // the message of a held failure
};

// Saves made durable together, so that a batch waits for the disk once per
// group instead of twice per file: Commit writes what each target still
// holds in its buffer (a small file: all of it, so its file is only created
// then) and waits for the bytes of all of them, on a few threads kept from
// one group to the next so that their syncs wait at the same time; then it
// gives each its name, and syncs each folder once.
// Until Commit returns no target of the group counts as saved; a power loss
// before leaves each one old or whole and new. A failure is its target's
// alone: the others go on. Keep groups small: each target holds its file
// and folder open. One thread at a time.
class CommitGroup {
 public:
  CommitGroup();
  ~CommitGroup();  // ends the threads
  CommitGroup(const CommitGroup&) = delete;
  CommitGroup& operator=(const CommitGroup&) = delete;

  // What became of one target.
  struct Result {
    bool written = false;        // false: nothing was written, no file exists
    std::exception_ptr failure;  // WriteError, TargetExists, or what else was thrown
  };
  // `target` has all its bytes; it must live until Commit. A failure held
  // since a Write is that target's result.
  void Add(TargetFile& target);
  // For each target added since the last Commit, in order, what became of
  // it. A target that failed was not placed and stays as it was.
  std::vector<Result> Commit();

 private:
  class Syncs;
  static constexpr std::size_t kSyncThreads = 8;  // files written and synced at once
  std::vector<TargetFile*> targets_;
  std::unique_ptr<Syncs> syncs_;
};

}  // namespace TargetFiles
