// Code page 932 to and from UTF-8, for the few texts that cross between the
// file system or the window (UTF-8) and the data (code page 932).
#pragma once

#include <string>
#include <string_view>

namespace Cp932 {

// A character the other side cannot hold, or a broken sequence, becomes "?".
std::string FromUtf8(std::string_view utf8);
std::string ToUtf8(std::string_view cp932);

}  // namespace Cp932
