/*
 * Finds a section by going from the ELF header to the table of section headers, from there to the
 * table of names, and then to the first header whose name matches. Reader decodes the numbers by
 * the class and byte order found in the first 16 bytes. File bounds each read by the file's size,
 * so corrupt offsets end in nullopt.
 */
#include "VersionInfoElf.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace platform {

namespace {

constexpr std::uint32_t kNoBits = 8;  // SHT_NOBITS: no contents in the file
constexpr std::uint16_t kExtendedIndex = 0xFFFF;
// Far above anything a real executable carries; a corrupt count must not make
// us allocate the whole file.
constexpr std::uint64_t kMaxTableBytes = 16u << 20;

// The size is taken once, on opening. If opening or measuring fails, ok_ stays false and Read()
// refuses every request.
class File {
 public:
  explicit File(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    if (!in_) return;
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    if (end < 0) return;
    size_ = static_cast<std::uint64_t>(end);
    ok_ = true;
  }

  bool ok() const { return ok_; }
  std::uint64_t size() const { return size_; }

  // Reads exactly `count` bytes at `offset`, all within the file.
  std::optional<std::vector<unsigned char>> Read(std::uint64_t offset, std::uint64_t count) {
    // Compares by subtraction because offset + count could wrap around in 64 bits and pass for a
    // small number.
    if (!ok_ || offset > size_ || count > size_ - offset) return std::nullopt;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(count));
    // A fail state left by an earlier read would make seekg do nothing.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    if (count > 0 &&
        !in_.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count))) {
      return std::nullopt;
    }
    return bytes;
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
  bool ok_ = false;
};

class Reader {
 public:
  Reader(bool big_endian, bool is64) : big_endian_(big_endian), is64_(is64) {}

  std::uint64_t Get(const unsigned char* p, int bytes) const {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      // The bytes 12 34 give 0x1234 in a big-endian file and 0x3412 in a little-endian one.
      const int shift = 8 * (big_endian_ ? bytes - 1 - i : i);
      value |= std::uint64_t{p[i]} << shift;
    }
    return value;
  }
  // An address-sized field: 8 bytes in 64-bit files, 4 in 32-bit ones.
  std::uint64_t Addr(const unsigned char* p) const { return Get(p, is64_ ? 8 : 4); }

 private:
  bool big_endian_;
  bool is64_;
};

struct Section {
  std::uint32_t name;
  std::uint32_t type;
  std::uint64_t offset;
  std::uint64_t size;
  std::uint32_t link;
};

}  // namespace

std::optional<std::vector<unsigned char>> ReadElfSection(const std::filesystem::path& file,
                                                         std::string_view name,
                                                         std::size_t max_size) {
  File in(file);
  const auto ident = in.Read(0, 16);
  // The literal is in two pieces because the E would otherwise count as another hexadecimal digit
  // of the escape.
  if (!ident || std::memcmp(ident->data(),
                            "\x7F"
                            "ELF",
                            4) != 0)
    return std::nullopt;
  const unsigned char elf_class = (*ident)[4];
  const unsigned char data = (*ident)[5];
  if ((elf_class != 1 && elf_class != 2) || (data != 1 && data != 2)) return std::nullopt;
  const bool is64 = elf_class == 2;
  const Reader r(data == 2, is64);

  const auto header = in.Read(0, is64 ? 64 : 52);
  if (!header) return std::nullopt;
  const unsigned char* h = header->data();
  const std::uint64_t table_offset = r.Addr(h + (is64 ? 0x28 : 0x20));
  const auto entry_size = static_cast<std::uint32_t>(r.Get(h + (is64 ? 0x3A : 0x2E), 2));
  std::uint64_t count = r.Get(h + (is64 ? 0x3C : 0x30), 2);
  std::uint32_t names_index = static_cast<std::uint32_t>(r.Get(h + (is64 ? 0x3E : 0x32), 2));
  if (table_offset == 0) return std::nullopt;
  // Larger entries are accepted, as entry_size is the stride through the table. Smaller ones would
  // let parse read past an entry, and zero would break the division below.
  if (entry_size < (is64 ? 64u : 40u)) return std::nullopt;

  const auto parse = [&](const unsigned char* p) {
    return Section{static_cast<std::uint32_t>(r.Get(p, 4)),
                   static_cast<std::uint32_t>(r.Get(p + 4, 4)), r.Addr(p + (is64 ? 24 : 16)),
                   r.Addr(p + (is64 ? 32 : 20)),
                   static_cast<std::uint32_t>(r.Get(p + (is64 ? 40 : 24), 4))};
  };

  // With many sections the real count and the index of the name table live
  // in the first section header.
  if (count == 0 || names_index == kExtendedIndex) {
    const auto first = in.Read(table_offset, entry_size);
    if (!first) return std::nullopt;
    const Section s0 = parse(first->data());
    if (count == 0) count = s0.size;
    if (names_index == kExtendedIndex) names_index = s0.link;
  }
  if (count == 0 || names_index >= count) return std::nullopt;
  // Dividing keeps count * entry_size from overflowing; with 64-byte entries the limit is 262144
  // sections.
  if (count > kMaxTableBytes / entry_size) return std::nullopt;
  const auto table = in.Read(table_offset, count * entry_size);
  if (!table) return std::nullopt;

  const Section names = parse(table->data() + std::size_t{names_index} * entry_size);
  if (names.type == kNoBits || names.size > kMaxTableBytes) return std::nullopt;
  const auto name_table = in.Read(names.offset, names.size);
  if (!name_table) return std::nullopt;

  for (std::uint64_t i = 0; i < count; ++i) {
    const Section s = parse(table->data() + i * entry_size);
    // A section's name is an offset into the name table, so it must be checked before it is used
    // as a pointer.
    if (s.type == kNoBits || s.name >= name_table->size()) continue;
    const char* start = reinterpret_cast<const char*>(name_table->data()) + s.name;
    const std::size_t room = name_table->size() - s.name;
    // The search stops at the table's end, so a name lacking its NUL is skipped rather than read
    // beyond the buffer.
    const void* end = std::memchr(start, 0, room);
    if (end == nullptr || std::string_view(start, static_cast<const char*>(end)) != name) continue;
    const std::uint64_t wanted = s.size < max_size ? s.size : max_size;
    // The whole section must lie inside the file even when max_size asks for only part of it, so a
    // truncated file gives none.
    if (s.offset > in.size() || s.size > in.size() - s.offset) return std::nullopt;
    return in.Read(s.offset, wanted);
  }
  return std::nullopt;
}

}  // namespace platform
