// File-name unit: names of files written in code page 932 with the Windows
// separators.
#pragma once

#include <string>
#include <string_view>

namespace FileNames {

// The file name without folder and without its last extension. "\" and ":"
// separate folders; "/" does not, nor does a "\" that is the second byte of a
// double-byte character (as in "表"). The result may be empty.
std::string ExtractBaseName(std::string_view file_name);

}  // namespace FileNames
