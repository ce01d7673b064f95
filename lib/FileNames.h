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

// Start-up: initialises COM for the interface thread; the result is not
// examined. Shutdown: uninitialises it once. Defined in FileNamesCom.cpp,
// which needs the platform layer, so that the text routines above stay free
// of it.
void Initialize();
void Finalize();

}  // namespace FileNames
