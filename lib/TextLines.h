// Reading a text file into lines: the whole file as bytes, no code page
// conversion, no byte-order mark handling. Lines end at CR LF, a lone CR or a
// lone LF; a break at the very end starts no further line.
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace TextLines {

// A file that cannot be read, or whose text would lose data. The message is
// the product's own text (UTF-8), ready to show.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileText {
 public:
  FileText() = default;
  FileText(std::unique_ptr<char[]> bytes, std::size_t size, std::size_t text_size)
      : bytes_(std::move(bytes)), size_(size), text_size_(text_size) {}

  // The text: the file's bytes up to its first NUL byte.
  std::string_view text() const { return {bytes_.get(), text_size_}; }
  std::size_t file_size() const { return size_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t text_size_ = 0;
};

// Reads the whole file. The text ends at the first NUL byte when only NUL
// bytes follow it (padding); any other byte behind a NUL would be lost, so
// such a file is refused. Throws ReadError.
FileText ReadFile(const std::filesystem::path& path);

// Where the text of `bytes` ends under the NUL rule above, or throws
// ReadError naming `path` and the offset of the NUL.
std::size_t TextLength(std::string_view bytes, const std::filesystem::path& path);

// Calls f(line) for every line of text, in order.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const auto* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
    const char* stop = lf != nullptr ? lf : end;
    const auto* cr = static_cast<const char*>(std::memchr(p, '\r', stop - p));
    if (cr != nullptr) {
      f(std::string_view(p, cr - p));
      p = cr + 1;
      if (p != end && *p == '\n') ++p;
    } else {
      f(std::string_view(p, stop - p));
      p = lf != nullptr ? lf + 1 : end;
    }
  }
}

std::size_t CountLines(std::string_view text);

}  // namespace TextLines
