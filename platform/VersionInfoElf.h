// Finds a section of an ELF file by name. Both classes (32 and 64 bits) and
// both byte orders are read; anything that is not a well-formed ELF file
// simply has no sections.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The first max_size bytes of the contents of the first section called
// `name`; none when the file cannot be read, is no ELF file, is truncated or
// inconsistent, or has no such section with contents in the file.
std::optional<std::vector<unsigned char>> ReadElfSection(const std::filesystem::path& file,
                                                         std::string_view name,
                                                         std::size_t max_size);

}  // namespace platform
