/*
 * Holds one face name as a view of a literal, so Finalize frees nothing.
 */
#include "FaceNames.h"

namespace FaceNames {

using namespace std::string_view_literals;

// ＭＳ Ｐゴシック
constinit std::string_view DefaultFaceName =
    "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E"sv;

void Finalize() { DefaultFaceName = {}; }

}  // namespace FaceNames
