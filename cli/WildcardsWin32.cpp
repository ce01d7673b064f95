#include <windows.h>

#include "LongPath.h"
#include "PathText.h"
#include "Wildcards.h"

namespace cli {

namespace {

// The files in `folder` (as the user typed it) that `pattern` matches, in
// name order. The folder is listed whole and matched here: the system's own
// matching also tries the short 8.3 names, so "*.rpk" would take "a.rpkx".
std::vector<std::string> FilesMatching(std::string_view folder, std::string_view pattern) {
  const std::filesystem::path search =
      LongPath::ForSystem(PathText::FromUtf8(folder.empty() ? "." : folder)) / L"*";
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileExW(search.c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
  std::vector<std::string> names;
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::string name = PathText::ToUtf8(found.cFileName);
    if (wildcards::Matches(pattern, name)) names.push_back(std::move(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  wildcards::SortNames(names);
  for (auto& name : names) name.insert(0, folder);
  return names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments) {
  std::vector<std::string> expanded;
  for (const auto& argument : arguments) {
    const std::string_view folder = wildcards::FolderPart(argument);
    const std::string_view pattern = std::string_view(argument).substr(folder.size());
    std::vector<std::string> files;
    if (wildcards::HasWildcard(pattern)) files = FilesMatching(folder, pattern);
    if (files.empty()) {
      expanded.push_back(argument);
    } else {
      expanded.insert(expanded.end(), files.begin(), files.end());
    }
  }
  return expanded;
}

}  // namespace cli
