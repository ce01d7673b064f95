#include "Paths.h"

#include <algorithm>

#include "Cp932.h"

namespace conversion {

namespace {

// Start of the file name and of its extension (npos: none) in a native path.
struct NameParts {
  std::size_t name;
  std::size_t dot;
};

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Cp932::Utf8CharLength(text);
    if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x80) return false;
    text.remove_prefix(length);
  }
  return true;
}

NameParts SplitName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  return {name, dot != std::string_view::npos && dot >= name ? dot : std::string_view::npos};
}

}  // namespace

std::filesystem::path TargetPathFor(const std::filesystem::path& source) {
  const std::string& native = source.native();
  const NameParts parts = SplitName(native);
  std::string target = native.substr(0, parts.dot);
  target += ".kvd";
  return target;
}

std::string HeaderName(const std::filesystem::path& source) {
  const std::string& native = source.native();
  const NameParts parts = SplitName(native);
  const std::size_t end = parts.dot == std::string::npos ? native.size() : parts.dot;
  const std::string_view bytes = std::string_view(native).substr(parts.name, end - parts.name);
  // A name that is no UTF-8 (a file copied from Windows) is taken as the
  // code page 932 bytes it most likely is, rather than lost to "?".
  std::string name = IsUtf8(bytes) ? Cp932::FromUtf8(bytes) : std::string(bytes);
  // A POSIX file name may hold line breaks; a line of the target may not.
  std::replace_if(
      name.begin(), name.end(), [](char c) { return c == '\r' || c == '\n'; }, '?');
  return name;
}

}  // namespace conversion
