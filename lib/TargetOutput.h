// The operating system's side of writing a target: creating the file,
// writing to it and putting it in place. One implementation per system
// (TargetFilePosix.cpp, TargetFileWin32.cpp); TargetFile buffers in front.
// The interrupt handling that removes a temporary file is declared in
// InterruptCleanup.h.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "TargetFile.h"

namespace TargetFiles {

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

  // Commit in its steps, for saves made durable as a group (CommitGroup).
  // Prepare, once everything is written, starts its writeback and learns
  // FolderKey; MakeDurable waits for the bytes and returns false when
  // nothing was written; Place gives the file its name (a new target's with
  // a link, where it can); SyncFolder makes that name durable, for every
  // save placed in the same folder (FolderKey; empty: none to share). By
  // default Place commits.
  virtual void Prepare() {}
  virtual bool MakeDurable() { return true; }
  virtual bool Place() { return Commit(); }
  virtual std::string FolderKey() const { return {}; }
  virtual void SyncFolder() {}
};

// The file-create error for the target `path` as the user named it, with
// the system's reason for `error` (an errno value, or a Windows error code).
std::string CreateErrorMessage(const std::filesystem::path& path, int error);

// Creates nothing yet. `path` is the target as the user named it; a link is
// followed to the file it names, even when that file does not exist yet.
// `keep_backup`: a commit that replaces a file first keeps it under the
// first free backup name (BackupPath) beside it, taken without replacing,
// so that at every moment the target is the old file or the new one, and
// the old file is under NAME or its backup name; no backup is ever lost.
// `no_replace`: the final name is given without replacing, so a target
// that exists (or appears meanwhile) is kept: Commit throws TargetExists.
std::unique_ptr<TargetOutput> OpenTargetOutput(const std::filesystem::path& path,
                                               SaveOptions options = {});

// Writes in place through `descriptor`, a C runtime descriptor that is open
// for writing (standard output: fileno(stdout)); it is never closed here.
// Commit only tells whether anything was written.
std::unique_ptr<TargetOutput> OpenDescriptorOutput(int descriptor);

}  // namespace TargetFiles
