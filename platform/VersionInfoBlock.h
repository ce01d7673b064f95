// Builds version information blocks in the binary layout of a Windows
// version resource: 16-bit little-endian words, UTF-16LE keys and texts,
// every node aligned to 32 bits from the start of the block.
//
//   VS_VERSION_INFO        value: the fixed file information (52 bytes)
//     StringFileInfo
//       <lang><code page>  such as "041103A4"
//         <name>           value: text
//     VarFileInfo
//       Translation        value: (language, code page) word pairs
//
// The build embeds one such block in each of our executables; the tests use
// the same builder for blocks of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::version_block {

using Version = std::array<std::uint16_t, 4>;  // major, minor, build, revision

struct StringTable {
  std::string key;  // 8 hexadecimal digits, language then code page
  // Names and values in UTF-8, in block order. Values may hold NULs.
  std::vector<std::pair<std::string, std::string>> strings;
};

struct Description {
  // The fixed file information; none leaves the root without a value.
  std::optional<Version> file_version = Version{0, 0, 0, 0};
  Version product_version{0, 0, 0, 0};
  std::vector<StringTable> string_tables;
  // The words of the translation table, normally (language, code page)
  // pairs; none leaves out VarFileInfo altogether.
  std::optional<std::vector<std::uint16_t>> translation;
};

// The block, at most 65535 bytes; throws std::length_error when the
// description does not fit into 16-bit lengths.
std::vector<unsigned char> Build(const Description& description);

// Parses "1.3.1.6"; none unless exactly four decimal numbers of 0 to 65535.
std::optional<Version> ParseVersion(const std::string& text);

// UTF-16 code units of UTF-8 text; a malformed sequence gives U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

}  // namespace platform::version_block
