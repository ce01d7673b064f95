/*
 * Builds the files that the version tests read. MakeElf lays out an ELF image front to back:
 * header, section contents, name table, section header table. It fills in the header last, when
 * the offsets are known. MakeVersionElf adds the version section to such an image, and ScratchDir
 * holds the written files. WriteVersionFile and WriteFileWithoutVersion hide the platform: on
 * Windows they replace the resources in a copy of the running executable, elsewhere they write an
 * ELF image.
 */
#include "VersionTestFiles.h"

#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <stdexcept>

#include "PathText.h"
#include "System.h"
#include "VersionInfo.h"

namespace version_test {

namespace {

// Writes numbers in the byte order chosen for the image, independent of the machine running the
// tests. Put grows the vector when the field reaches beyond its end. The value 62 in two bytes is
// 3E 00 in little-endian order and 00 3E in big-endian order.
class Writer {
 public:
  explicit Writer(bool big_endian) : big_endian_(big_endian) {}

  void Put(Bytes& out, std::size_t at, std::uint64_t value, int size) const {
    if (out.size() < at + size) out.resize(at + size);
    for (int i = 0; i < size; ++i) {
      const int shift = 8 * (big_endian_ ? size - 1 - i : i);
      out[at + i] = static_cast<unsigned char>((value >> shift) & 0xFF);
    }
  }

 private:
  bool big_endian_;
};

// Pads with zeros up to the next multiple: a length of 68 aligned to 8 becomes 72. The alignment
// must not be 0.
void AlignTo(Bytes& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

}  // namespace

ElfImage MakeElf(const std::vector<std::pair<std::string, Bytes>>& sections, ElfForm form) {
  const Writer w(form.big_endian);
  const bool is64 = form.is64;
  const std::size_t header_size = is64 ? 64 : 52;
  const std::size_t entry_size = is64 ? 64 : 40;
  const int addr = is64 ? 8 : 4;

  ElfImage image;
  Bytes& out = image.bytes;
  out.assign(header_size, 0);
  const unsigned char ident[] = {0x7F,
                                 'E',
                                 'L',
                                 'F',
                                 static_cast<unsigned char>(is64 ? 2 : 1),
                                 static_cast<unsigned char>(form.big_endian ? 2 : 1),
                                 1};
  std::copy(std::begin(ident), std::end(ident), out.begin());

  for (const auto& section : sections) {
    AlignTo(out, 8);
    image.contents_offsets.push_back(out.size());
    out.insert(out.end(), section.second.begin(), section.second.end());
  }
  // The name table starts with a NUL, so offset 0 is the empty name. With ".text" first, its name
  // is at 1 and the next one at 7.
  Bytes names(1, 0);
  std::vector<std::size_t> name_offsets;
  for (const auto& section : sections) {
    name_offsets.push_back(names.size());
    names.insert(names.end(), section.first.begin(), section.first.end());
    names.push_back(0);
  }
  const std::size_t names_name = names.size();
  for (char c : std::string(".shstrtab")) names.push_back(static_cast<unsigned char>(c));
  names.push_back(0);
  const std::size_t names_offset = out.size();
  out.insert(out.end(), names.begin(), names.end());

  AlignTo(out, 8);
  image.table_offset = out.size();
  // Two more than the caller gave: the null section in front and the name table at the end. The
  // null entry is never written; the zeros from resize are its contents.
  const std::size_t count = sections.size() + 2;
  out.resize(out.size() + count * entry_size, 0);
  const auto entry = [&](std::size_t index, std::size_t name, std::uint32_t type,
                         std::size_t offset, std::size_t size) {
    // Offset, size and alignment sit at other places in a 32-bit entry because its address-sized
    // fields have 4 bytes instead of 8. Fields not written here stay 0.
    const std::size_t at = image.table_offset + index * entry_size;
    w.Put(out, at, name, 4);
    w.Put(out, at + 4, type, 4);
    w.Put(out, at + (is64 ? 24 : 16), offset, addr);
    w.Put(out, at + (is64 ? 32 : 20), size, addr);
    w.Put(out, at + (is64 ? 48 : 32), 1, addr);  // alignment
  };
  for (std::size_t i = 0; i < sections.size(); ++i) {
    // Type 1 is a section with contents in the file; the name table below has type 3, a string
    // table.
    entry(i + 1, name_offsets[i], 1, image.contents_offsets[i], sections[i].second.size());
  }
  entry(count - 1, names_name, 3, names_offset, names.size());

  w.Put(out, 16, 2, 2);              // executable
  w.Put(out, 18, is64 ? 62 : 3, 2);  // x86-64 or i386
  w.Put(out, 20, 1, 4);              // version
  // The remaining fields tell a reader where the section table is, how large its entries are, how
  // many there are, and that the last one describes the names.
  w.Put(out, is64 ? 0x28 : 0x20, image.table_offset, addr);
  w.Put(out, is64 ? 0x34 : 0x28, header_size, 2);
  w.Put(out, is64 ? 0x3A : 0x2E, entry_size, 2);
  w.Put(out, is64 ? 0x3C : 0x30, count, 2);
  w.Put(out, is64 ? 0x3E : 0x32, count - 1, 2);
  return image;
}

ElfImage MakeVersionElf(const Bytes& block, ElfForm form) {
  return MakeElf({{".text", Bytes{0xC3, 0x90, 0x90, 0x90}}, {platform::kVersionSection, block}},
                 form);
}

ScratchDir::ScratchDir() {
  // The counter keeps folders of one process apart, the process id those of test programs running
  // at the same time.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("rpk_version_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids are reused, so an earlier run may have left a folder of this name.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  // The overload with an error code does not throw on a failed removal; an exception leaving a
  // destructor would end the program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const auto file = path_ / PathText::FromUtf8(name);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // A failed open or write stays recorded in the stream, so this one check after the flush covers
  // them all.
  if (!out.flush()) throw std::runtime_error("cannot write " + PathText::ToUtf8(file));
  return file;
}

#ifdef _WIN32
namespace {

// A copy of the running executable with its resources replaced by `block`
// as RT_VERSION 1, or with none at all.
std::filesystem::path WriteExecutable(const ScratchDir& dir, const std::string& name,
                                      const Bytes* block) {
  const auto file = dir.path() / PathText::FromUtf8(name);
  // Works on a copy, since Windows does not let a running executable be changed.
  std::filesystem::copy_file(platform::ExecutablePath(), file,
                             std::filesystem::copy_options::overwrite_existing);
  // TRUE drops the resources the copy came with. Without a block nothing is added, and the file
  // ends up with no version information.
  const HANDLE update = ::BeginUpdateResourceW(file.c_str(), TRUE);
  if (update == nullptr) throw std::runtime_error("BeginUpdateResourceW failed");
  if (block != nullptr && !::UpdateResourceW(update, MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1),
                                             MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT),
                                             const_cast<unsigned char*>(block->data()),
                                             static_cast<DWORD>(block->size()))) {
    ::EndUpdateResourceW(update, TRUE);
    throw std::runtime_error("UpdateResourceW failed");
  }
  // FALSE writes the changes to the file; the TRUE in the error branch above discards them.
  if (!::EndUpdateResourceW(update, FALSE)) throw std::runtime_error("EndUpdateResourceW failed");
  return file;
}

}  // namespace

std::filesystem::path WriteVersionFile(const ScratchDir& dir, const std::string& name,
                                       const Bytes& block) {
  return WriteExecutable(dir, name, &block);
}

std::filesystem::path WriteFileWithoutVersion(const ScratchDir& dir, const std::string& name) {
  return WriteExecutable(dir, name, nullptr);
}
#else
std::filesystem::path WriteVersionFile(const ScratchDir& dir, const std::string& name,
                                       const Bytes& block) {
  return dir.Write(name, MakeVersionElf(block).bytes);
}

std::filesystem::path WriteFileWithoutVersion(const ScratchDir& dir, const std::string& name) {
  return dir.Write(name, MakeElf({{".text", Bytes(16, 0x90)}}).bytes);
}
#endif

}  // namespace version_test
