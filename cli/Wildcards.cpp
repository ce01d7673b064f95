/*
 * Splits a file argument into folder and pattern, tests names against the pattern and sorts them.
 * The functions keep no state and work on UTF-8 bytes; matching and sorting share one case
 * folding, which changes ASCII letters only. Matching is a loop that goes back to the last star
 * alone, so it needs no recursion.
 */
#include "Wildcards.h"

#include <algorithm>

namespace cli::wildcards {

namespace {

// Upper case, as the system orders names in a folder ("_" after letters).
char Folded(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The index behind the UTF-8 character that starts at `i`.
std::size_t NextCharacter(std::string_view text, std::size_t i) {
  ++i;
  while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::string_view FolderPart(std::string_view argument) {
  const std::size_t end = argument.find_last_of("\\/:");
  return end == std::string_view::npos ? std::string_view() : argument.substr(0, end + 1);
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != name.npos; }

bool Matches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0;
  // Where the last "*" was, and where its run in `name` ends so far.
  std::size_t star = std::string_view::npos, star_end = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      star_end = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n = NextCharacter(name, n);
    } else if (p < pattern.size() && Folded(pattern[p]) == Folded(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more whole character and tries the rest again. "*ab" on "aab":
      // the star takes nothing, "a" fits, "b" fails on the second "a"; the star then takes the
      // first "a" and "ab" fits.
      p = star;
      n = star_end = NextCharacter(name, star_end);
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

void SortNames(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const auto folded = [](char x, char y) {
      return static_cast<unsigned char>(Folded(x)) < static_cast<unsigned char>(Folded(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), folded)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), folded)) return false;
    // Names that differ only in case still get a fixed order: "A" before "a".
    return a < b;
  });
}

}  // namespace cli::wildcards
