// File arguments with wildcards. Windows shells pass "*.rpk" to the program
// as it is, and its command-line tools expand it themselves; elsewhere the
// shell has expanded it already. One expansion per system
// (WildcardsPosix.cpp, WildcardsWin32.cpp); the matching is shared.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Each argument whose last component holds "*" or "?" is replaced by the
// files it matches there (folders skipped), in name order, each behind the
// argument's own folder part; one that matches nothing stays as it is, so it
// is reported as a missing file. Unchanged where the shell expands.
std::vector<std::string> ExpandWildcards(const std::vector<std::string>& arguments);

// The Windows rules, shared so that they are tested everywhere.
namespace wildcards {

// The folder part of an argument: everything through its last "\", "/" or
// ":" ("C:a*.rpk" gives "C:"), empty for a bare name.
std::string_view FolderPart(std::string_view argument);

bool HasWildcard(std::string_view name);

// "*" stands for any characters, "?" for one, ASCII letters match either
// case; "*.*" matches every name, one without a "." too.
bool Matches(std::string_view pattern, std::string_view name);

// Name order: as the system lists a folder, ASCII letters as upper case
// (so "_" comes after them), then byte order.
void SortNames(std::vector<std::string>& names);

}  // namespace wildcards

}  // namespace cli
