// The operating system's side of writing a target: creating the file,
// writing to it and putting it in place. One implementation per system
// (TargetFilePosix.cpp, TargetFileWin32.cpp); TargetFile buffers in front.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace conversion {

class TargetOutput {
 public:
  // Removes whatever an uncommitted save created, so a failed run leaves
  // the target as it was.
  virtual ~TargetOutput() = default;

  // Creates the file on the first call, already with the mode (and, where
  // the process may, the owner) that the target will have. Throws WriteError.
  virtual void Write(const char* data, std::size_t size) = 0;

  // Makes the written data durable and puts the file in place, so that the
  // target is either the old file or the whole new one, also after a power
  // loss. Returns false when nothing was written, so no file exists. Throws
  // WriteError.
  virtual bool Commit() = 0;
};

// The file-create error for the target `path` as the user named it, with
// the system's reason for `error` (an errno value, or a Windows error code).
std::string CreateErrorMessage(const std::filesystem::path& path, int error);

// Creates nothing yet. `path` is the target as the user named it; a link is
// followed to the file it names, even when that file does not exist yet.
// `keep_backup`: a commit that replaces a file first keeps it as NAME.bak
// beside it (replacing an older one), so that at every moment the target is
// the old file or the new one, and the old file is under NAME or NAME.bak.
std::unique_ptr<TargetOutput> OpenTargetOutput(const std::filesystem::path& path,
                                               bool keep_backup = false);

// Saves of different targets may run at once, on different threads, up to
// this many; the interrupt cleanup removes the temporary files of all.
inline constexpr unsigned kMaxSavesAtOnce = 64;

// Makes a save that the user interrupts (Ctrl-C, termination, hang-up, quit)
// remove its temporary file before the process ends as the signal would end
// it. A signal that the process was started ignoring stays ignored. Call once
// at start-up, before any save.
void InstallInterruptCleanup();

// UTF-8 text, ending in a line break, that an interrupt writes to standard
// error once the temporary files are gone (a batch's summary so far); empty
// for none. At most 1,000 bytes are kept.
void SetInterruptNote(std::string_view text);

// Runs `start`, which starts a thread, so that the thread never takes those
// interrupts: they must reach the thread that creates a temporary file and
// arms its removal, or one that comes in between would leave the file.
void StartThreadWithoutInterrupts(const std::function<void()>& start);

}  // namespace conversion
