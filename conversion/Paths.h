// Names derived from the source path. Paths stay in the file system's own
// form; only the header line needs the name in code page 932.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace conversion {

// The source path with its extension (from the last "." of the file name on)
// replaced by ".kvd", or ".kvd" appended when the file name has no ".". The
// file name starts behind the last "/" (on Windows also "\" or ":").
std::filesystem::path TargetPathFor(const std::filesystem::path& source);

// The file name without folder and last extension, in code page 932; a
// character that code page 932 cannot hold, or a line break, becomes "?". A
// POSIX name that is not UTF-8 is taken as code page 932 bytes as they are. On
// Windows the name is FileNames::ExtractBaseName of the whole path, so "\"
// and ":" end a folder and "/" does not.
std::string HeaderName(const std::filesystem::path& source);

}  // namespace conversion
