/*
 * Checks wildcard handling in two stages: fixed tables for matching, folder splitting and name
 * order, then one expansion over a real temporary folder. Only that last test touches the disk,
 * and its Windows result combines the rules the tables check one by one.
 */
#include "Wildcards.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PathText.h"

namespace {

namespace fs = std::filesystem;
using cli::wildcards::FolderPart;
using cli::wildcards::Matches;

TEST(Wildcards, Matches) {
  // The pattern must cover the whole name, and "*" may stand for nothing, so "*.rpk" takes ".rpk".
  // "*.*" also takes "README", which has no dot.
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.rpk", "a.rpk", true},
      {"*.rpk", "A.RPK", true},
      {"*.rpk", ".rpk", true},
      {"*.rpk", "a.rpkx", false},  // the system's own matching takes it (short names)
      {"*.rpk", "a.rpk.bak", false},
      {"*.rpk", "rpk", false},
      {"?.rpk", "ab.rpk", false},
      {"?.rpk", "予.rpk", true},  // one character, three bytes
      {"予定*.rpk", "予定表.rpk", true},
      {"予定?.rpk", "予定表.rpk", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYcZ", false},
      {"**x", "x", true},
      {"*", "README", true},
      {"*.*", "README", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.matches, Matches(c.pattern, c.name)) << c.pattern << " " << c.name;
  }
}

TEST(Wildcards, FolderPart) {
  // The folder part keeps its last separator as typed. "C:" gains no backslash, which would turn
  // the drive's current folder into its root.
  const std::pair<const char*, const char*> cases[] = {
      {"*.rpk", ""},     {"data\\*.rpk", "data\\"},
      {"C:*.rpk", "C:"}, {"C:\\a/b\\x?.rpk", "C:\\a/b\\"},
      {"..\\*", "..\\"},
  };
  for (const auto& [argument, folder] : cases) EXPECT_EQ(folder, FolderPart(argument)) << argument;
}

TEST(Wildcards, NameOrder) {
  // Digits compare as characters, so "10" precedes "9". Case only breaks ties, and "_" follows the
  // letters, as when comparing in upper case.
  std::vector<std::string> names = {"b.rpk", "_x.rpk", "a.rpk",  "予定.rpk",
                                    "C.rpk", "A.rpk",  "10.rpk", "9.rpk"};
  cli::wildcards::SortNames(names);
  const std::vector<std::string> expected = {"10.rpk", "9.rpk", "A.rpk",  "a.rpk",
                                             "b.rpk",  "C.rpk", "_x.rpk", "予定.rpk"};
  EXPECT_EQ(expected, names);
}

// Windows shells leave the expansion to the program; elsewhere the shell
// has done it, and an argument with "*" names a file of that name.
TEST(Wildcards, ExpandsFileArguments) {
  const fs::path dir = fs::temp_directory_path() / ("rpk-wildcards-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // A folder whose name fits the pattern must not appear in the result.
  fs::create_directories(dir / "folder.rpk");
  for (const char* name : {"b.rpk", "A.RPK", "c.rpkx", "予定.rpk"}) {
    std::ofstream(dir / PathText::FromUtf8(name)) << "x";
  }
  const std::string folder = PathText::ToUtf8(dir) + "/";
  // A pattern without a match and a plain name both come through unchanged, in their places.
  const std::vector<std::string> arguments = {folder + "*.rpk", folder + "none*.rpk", "plain.rpk"};
  const auto expanded = cli::ExpandWildcards(arguments);
#ifdef _WIN32
  const std::vector<std::string> expected = {
      folder + "A.RPK", folder + "b.rpk", folder + "予定.rpk", folder + "none*.rpk", "plain.rpk"};
#else
  const std::vector<std::string> expected = arguments;
#endif
  EXPECT_EQ(expected, expanded);
  fs::remove_all(dir);
}

}  // namespace
