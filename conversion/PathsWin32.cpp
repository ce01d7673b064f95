// Names from a Windows path: "\", "/" and ":" end a folder or drive; the path
// is wide, so no second byte of a double-byte character can pose as "\".
#include "Paths.h"

#include "Cp932.h"
#include "FileNames.h"
#include "PathText.h"

namespace conversion {

std::filesystem::path TargetPathFor(const std::filesystem::path& source) {
  const std::wstring& native = source.native();
  const std::size_t separator = native.find_last_of(L"\\/:");
  const std::size_t name = separator == std::wstring::npos ? 0 : separator + 1;
  const std::size_t dot = native.rfind(L'.');
  std::wstring target = native.substr(0, dot != std::wstring::npos && dot >= name ? dot : native.size());
  target += L".kvd";
  return target;
}

std::string HeaderName(const std::filesystem::path& source) {
  // The library's own rule on the code page 932 form of the whole path, so
  // "/" stays part of the name, as it always has on Windows.
  return FileNames::ExtractBaseName(Cp932::FromUtf8(PathText::ToUtf8(source)));
}

}  // namespace conversion
