// The operating system's side of writing a target: creating the file,
// writing to it and putting it in place. One implementation per system
// (TargetFilePosix.cpp, TargetFileWin32.cpp); TargetFile buffers in front.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

namespace conversion {

class TargetOutput {
 public:
  // Removes whatever an uncommitted save created, so a failed run leaves
  // the target as it was.
  virtual ~TargetOutput() = default;

  // Creates the file on the first call. Throws WriteError.
  virtual void Write(const char* data, std::size_t size) = 0;

  // Puts the written file in place. Returns false when nothing was written,
  // so no file exists. Throws WriteError.
  virtual bool Commit() = 0;
};

// Creates nothing yet. `path` is the target as the user named it.
std::unique_ptr<TargetOutput> OpenTargetOutput(const std::filesystem::path& path);

}  // namespace conversion
