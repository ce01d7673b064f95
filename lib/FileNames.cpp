/*
 * Finds the base name in one forward pass, stepping by whole characters because a trail byte can
 * equal a separator.
 */
#include "FileNames.h"

#include "ShiftJis.h"

namespace FileNames {

std::string ExtractBaseName(std::string_view file_name) {
  std::size_t name_start = 0;
  std::size_t last_dot = std::string_view::npos;
  for (std::size_t i = 0; i < file_name.size(); i += ShiftJis::CharLength(file_name, i)) {
    const char c = file_name[i];
    if (c == '\\' || c == ':') {
      name_start = i + 1;
      // A dot in a folder name starts no extension: "a.b\c" gives "c".
      last_dot = std::string_view::npos;
    } else if (c == '.') {
      last_dot = i;
    }
  }
  const std::size_t end = last_dot == std::string_view::npos ? file_name.size() : last_dot;
  return std::string(file_name.substr(name_start, end - name_start));
}

}  // namespace FileNames
