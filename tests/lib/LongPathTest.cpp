#include "LongPath.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// More than 300 characters below `base`.
fs::path LongBelow(const fs::path& base) {
  fs::path path = base;
  while (path.native().size() <= 300) path /= "a_folder_that_makes_the_path_long";
  return path;
}

#ifdef _WIN32
TEST(LongPath, SystemForm) {
  const std::wstring current = fs::current_path().native();
  const std::wstring long_tail = LongBelow(L"x").native();
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"a.kvd", current + L"\\a.kvd"},
      {L"sub/../b.kvd", current + L"\\b.kvd"},
      {L"C:\\data\\a.kvd", L"C:\\data\\a.kvd"},
      {L"C:\\" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"C:/" + long_tail, L"\\\\?\\C:\\" + long_tail},
      {L"\\\\server\\share\\" + long_tail, L"\\\\?\\UNC\\server\\share\\" + long_tail},
      {L"\\\\?\\C:\\a.kvd", L"\\\\?\\C:\\a.kvd"},
      {L"NUL", L"\\\\.\\NUL"},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(expected, LongPath::ForSystem(given).native()) << fs::path(given).string();
  }
}
#else
TEST(LongPath, SystemFormIsThePathAsItIs) {
  for (const fs::path& path : {fs::path("a.kvd"), LongBelow("/tmp")}) {
    EXPECT_EQ(path, LongPath::ForSystem(path));
  }
}
#endif

// A file, a folder and nothing, at a path of more than 300 characters, set
// up with the standard library (which takes such paths under Wine and with
// long paths enabled, but not in the prefixed form).
TEST(LongPath, StatusAndSameFile) {
  const fs::path base = fs::temp_directory_path() / ("rpk-long-" + std::to_string(::getpid()));
  const fs::path folder = LongBelow(base);
  ASSERT_GT(folder.native().size(), 300u);
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "a.rpk") << "x";
  const std::pair<fs::path, fs::file_type> cases[] = {
      {folder / "a.rpk", fs::file_type::regular},
      {folder, fs::file_type::directory},
      {folder / "none.rpk", fs::file_type::not_found},
      {folder / "none" / "none.rpk", fs::file_type::not_found},
  };
  for (const auto& [path, type] : cases) {
    std::error_code ec;
    EXPECT_EQ(type, LongPath::Status(path, ec).type()) << path.filename();
  }
  const fs::path file = folder / "a.rpk";
  const fs::path same = folder / "sub" / ".." / "a.rpk";
  EXPECT_TRUE(LongPath::SameFile(file, file));
  EXPECT_TRUE(LongPath::SameFile(file, same));
  EXPECT_FALSE(LongPath::SameFile(file, folder));
  EXPECT_FALSE(LongPath::SameFile(file, folder / "none.rpk"));
  // An open file against names: what keeps "-o -" from writing over its
  // source.
#ifdef _WIN32
  const int descriptor = ::_wopen(file.c_str(), _O_RDONLY | _O_BINARY);
#else
  const int descriptor = ::open(file.c_str(), O_RDONLY);
#endif
  ASSERT_GE(descriptor, 0);
  EXPECT_TRUE(LongPath::SameFile(descriptor, same));
  EXPECT_FALSE(LongPath::SameFile(descriptor, folder));
  EXPECT_FALSE(LongPath::SameFile(descriptor, folder / "none.rpk"));
  ::close(descriptor);
  // The standard library lists no such folder: removed one by one.
  fs::remove(folder / "a.rpk");
  fs::remove(folder / "sub");
  for (fs::path up = folder; up != base.parent_path(); up = up.parent_path()) fs::remove(up);
}

}  // namespace
