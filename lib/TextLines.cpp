#include "TextLines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace TextLines {

std::size_t TextLength(std::string_view bytes, const std::filesystem::path& path) {
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return bytes.size();
  const bool padding = std::all_of(bytes.begin() + nul, bytes.end(), [](char c) { return c == '\0'; });
  if (!padding) {
    throw ReadError("ファイル " + std::filesystem::absolute(path).string() + " のオフセット " +
                    std::to_string(nul) +
                    " に NUL 文字があり、その後ろのデータが失われるため読み込めません。");
  }
  return nul;
}

FileText ReadFile(const std::filesystem::path& path) {
  auto open_error = [&path](int error) {
    return ReadError("ファイル " + std::filesystem::absolute(path).string() + " は開けません。 " +
                     std::strerror(error) + " ");
  };
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw open_error(errno);
  std::error_code ec;
  std::size_t capacity = std::filesystem::file_size(path, ec);
  if (ec) capacity = 0;
  capacity += 1;  // room to see the end of file without growing
  auto bytes = std::make_unique_for_overwrite<char[]>(capacity);
  std::size_t size = 0;
  for (;;) {
    size += std::fread(bytes.get() + size, 1, capacity - size, file);
    if (size < capacity) break;
    // The file grew, or its size was unknown: read on into a larger block.
    capacity *= 2;
    auto larger = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(larger.get(), bytes.get(), size);
    bytes = std::move(larger);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw open_error(error);
  const std::size_t text_size = TextLength({bytes.get(), size}, path);
  return FileText(std::move(bytes), size, text_size);
}

std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  ForEachLine(text, [&count](std::string_view) { ++count; });
  return count;
}

}  // namespace TextLines
