// The version-information functions: the size of a file's version
// information, a copy of it, and a value by its path inside the copy.
//
// The contract is what VerQueryValueA gives, not the copy's layout: on
// Windows these are the system's functions (VersionInfoWin32.cpp), whose copy
// keeps the resource's UTF-16 form and is larger than the resource, since the
// ANSI texts that queries hand out are made in the space behind it.
//
// Elsewhere (VersionInfoPosix.cpp) a stand-in reads a file that carries its
// version information as a block in the standard layout of a Windows version
// resource (UTF-16 keys and texts, see VersionInfoBlock.h)
// in the ELF section kVersionSection. Callers never see that stored form:
// GetFileVersionInfoA hands out an 8-bit view of it, the same tree in the
// layout with 8-bit keys (a node is its length and value length as 16-bit
// words, its NUL-terminated key, its value and its children, each part
// aligned to 32 bits), whose keys and texts are code page 932 bytes. So
// VerQueryValueA gives every text as NUL-terminated code page 932 bytes, as
// the ANSI functions do on a Japanese system; binary values are copied as
// they are.
//
// A file that does not exist, cannot be read, holds no version resource (on
// Windows) or no well-formed version section (elsewhere) has no version
// information.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

inline constexpr char kVersionSection[] = ".rpk_version";

// Size in bytes of the file's version information as GetFileVersionInfoA
// delivers it; 0 when the file has none. Sets *handle, when given, to 0.
std::uint32_t GetFileVersionInfoSizeA(const std::filesystem::path& file_name,
                                      std::uint32_t* handle);

// Copies the file's version information into data, which holds size bytes.
// False when the file has none or when size is less than the size query
// reports. handle is ignored.
bool GetFileVersionInfoA(const std::filesystem::path& file_name, std::uint32_t handle,
                         std::uint32_t size, void* data);

// Finds sub_block, a path of keys each led by a backslash ("\\" alone is the
// root, whose value is the fixed file information; keys compare without
// regard to ASCII case), in a block that GetFileVersionInfoA filled. On
// success *value points at the value inside the block and *len holds its
// length: bytes, for a text including its terminating NUL; 0 for an entry
// without a value.
bool VerQueryValueA(const void* block, std::string_view sub_block, const void** value,
                    std::uint32_t* len);

}  // namespace platform
