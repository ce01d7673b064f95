// The one way between paths and text: UTF-8 through std::u8string. A path
// built from a plain std::string would read it in the system's ANSI code page
// on Windows (a Japanese name turns into garbage), and path::string() would
// write that code page.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace PathText {

inline std::filesystem::path FromUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

inline std::string ToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace PathText
