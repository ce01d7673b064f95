// Face-name unit: the library's default font face name.
#pragma once

#include <string_view>

namespace FaceNames {

// "ＭＳ Ｐゴシック" in code page 932: 15 bytes, the space the ASCII one.
extern constinit std::string_view DefaultFaceName;

// Shutdown: releases DefaultFaceName, leaving it empty.
void Finalize();

}  // namespace FaceNames
