// The operating system's side of reading a source file: open for reading
// while other programs may read it too but not write it, read block by block,
// start again from the top. One implementation per system
// (SourceFilePosix.cpp, SourceFileWin32.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace TextLines {

class SourceFile {
 public:
  // Throws ReadError with the file-open message (full path and the system's
  // reason).
  explicit SourceFile(const std::filesystem::path& path);
  ~SourceFile();
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;

  // Reads up to `size` bytes; fewer only at the end of the file. Throws
  // ReadError.
  std::size_t Read(char* data, std::size_t size);

  // Back to the first byte. Throws ReadError.
  void Rewind();

  // The file's size now. Throws ReadError.
  std::uint64_t Size();

  // What shows a change of the file: its size and the times of its last
  // change of content and (where the system keeps one) of its status. Two
  // stamps of an unchanged file are equal. Throws ReadError.
  struct Stamp {
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // in the system's own unit
    std::int64_t changed = 0;
    bool operator==(const Stamp&) const = default;
  };
  Stamp Stamped();

  // Reads up to `size` bytes from `offset` on, without moving the position
  // Read goes on from (on Windows, it does move it: Rewind before the next
  // Read); fewer only at the end of the file. Calls from two threads at once
  // are safe (on Windows the system takes them one after the other). Throws
  // ReadError.
  std::size_t ReadAt(std::uint64_t offset, char* data, std::size_t size);

 private:
  std::filesystem::path path_;
  std::intptr_t handle_;  // a descriptor or a system handle
};

}  // namespace TextLines
