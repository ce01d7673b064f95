// Files for the version-information tests: executables carrying blocks of
// the test's choosing, ELF images with sections of the test's choosing, and a
// scratch folder that cleans up after itself.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace version_test {

using Bytes = std::vector<unsigned char>;

struct ElfForm {
  bool is64 = true;
  bool big_endian = false;
};

// An ELF image: the header, the sections' contents in order, the section
// name table, then the section header table (null section first, name table
// last). No program headers; nothing runs it.
struct ElfImage {
  Bytes bytes;
  std::size_t table_offset = 0;               // of the section header table
  std::vector<std::size_t> contents_offsets;  // of each given section's contents
};
ElfImage MakeElf(const std::vector<std::pair<std::string, Bytes>>& sections, ElfForm form = {});

// An ELF image whose version section holds `block`, beside a ".text" section.
ElfImage MakeVersionElf(const Bytes& block, ElfForm form = {});

// A file that carries `block` as its version information the way this
// system's executables do: on Windows a copy of the running executable whose
// resources are only that RT_VERSION resource (written with
// UpdateResourceW), elsewhere an ELF image with the version section.
class ScratchDir;
std::filesystem::path WriteVersionFile(const ScratchDir& dir, const std::string& name,
                                       const Bytes& block);

// An executable of this system without version information.
std::filesystem::path WriteFileWithoutVersion(const ScratchDir& dir, const std::string& name);

// A fresh folder under the system's temporary folder, removed with its
// contents on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `bytes` to the file `name` in the folder and gives its path.
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace version_test
