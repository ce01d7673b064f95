// Reading a text file into lines: the file's bytes as they are, no code page
// conversion, no byte-order mark handling. Lines end at CR LF, a lone CR or a
// lone LF; a break at the very end starts no further line. By default the
// text ends at the first NUL byte when only NUL bytes follow it (padding); a
// file with any other byte behind a NUL is refused, since that byte would be
// lost from what is written. A file that is only read may take the plain rule
// instead: the text ends at the first NUL byte, whatever follows.
#pragma once

#include <cstddef>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ByteScan.h"
#include "SourceFile.h"

namespace TextLines {

// A file that cannot be read, or whose text would lose data. The message is
// the product's own text (UTF-8), ready to show.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The absolute form of `path` as UTF-8, for messages.
std::string FullPathText(const std::filesystem::path& path);

// The file-open error: "ファイル PATH は開けません。 REASON" with the full
// path and the system's reason.
ReadError OpenError(const std::filesystem::path& path, std::string_view reason);

enum class NulRule {
  kRefuseDataBehind,  // padding ends the text; other data behind a NUL is refused
  kEndsText,          // the first NUL ends the text; nothing behind it is read
};

// Calls f(line) for every line of text, in order.
template <class F>
void ForEachLine(std::string_view text, F&& f) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p != end) {
    const char* stop = ByteScan::FindLineBreak(p, end);
    f(std::string_view(p, stop - p));
    if (stop == end) break;
    p = ByteScan::NextLineStart(stop, end);
  }
}

std::size_t CountLines(std::string_view text);

// Where the text of `bytes` ends under the NUL rule, or throws ReadError
// naming `path` and the offset of the NUL (`offset` is where bytes starts in
// the file).
std::size_t TextLength(std::string_view bytes, const std::filesystem::path& path,
                       std::size_t offset = 0);

// All lines of a file. Throws ReadError.
std::vector<std::string> ReadLines(const std::filesystem::path& path,
                                   NulRule rule = NulRule::kRefuseDataBehind);

// Reads a file block by block, so memory stays small whatever the file's
// size, and hands out its lines. Each pass reads the file from the start.
class LineReader {
 public:
  // Throws ReadError when the file cannot be opened.
  explicit LineReader(std::filesystem::path path, std::size_t block_size = 1 << 20,
                      NulRule rule = NulRule::kRefuseDataBehind);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Number of lines; also checks the whole file against the NUL rule, so a
  // refused file is refused before anything is converted. Throws ReadError.
  std::size_t CountLines();

  // Runs `front` here and `back` at the same time on another thread, and
  // returns when both have ended, rethrowing what either threw.
  using Parallel =
      std::function<void(const std::function<void()>& front, const std::function<void()>& back)>;

  // CountLines, with a file of two blocks or more read and counted in two
  // halves at once through `parallel`.
  std::size_t CountLines(const Parallel& parallel);

  // Calls f(line) for every line. Throws ReadError.
  template <class F>
  void ForEachLine(F&& f) {
    ForEachBlock([&f](std::string_view lines) { TextLines::ForEachLine(lines, f); });
  }

  // Calls f(text) for every run of whole lines, in order; only the file's
  // last line may lack its break. No text is empty. Throws ReadError.
  template <class F>
  void ForEachBlock(F&& f) {
    Rewind();
    std::string_view lines;
    while (NextBlock(lines)) {
      if (!lines.empty()) f(lines);
    }
  }

  // The file's stamp when it was opened, before anything was read, and now:
  // a change of the file in between shows there.
  const SourceFile::Stamp& OpenedStamp() const { return opened_; }
  SourceFile::Stamp Stamped() { return file_.Stamped(); }
  // Up to `size` of the file's first bytes, before any pass: its
  // byte-order mark, if any. Throws ReadError.
  std::size_t ReadHead(char* data, std::size_t size) { return file_.ReadAt(0, data, size); }

  // Reads the block that ForEachBlock hands out next, while the one it
  // handed out last is still in use: into memory of its own, so another
  // thread may call this during f as long as nothing else uses the reader
  // meanwhile. A failure comes out where ForEachBlock would have met it.
  void ReadAhead();

 private:
  // realloc, not a vector: growing for a long line then neither zeroes the
  // new space nor, for large blocks, copies the old (the system moves its
  // pages). A block grows by doubling until the line fits, and what follows
  // the line fills it: at most twice the line's length.
  struct Free {
    void operator()(char* p) const;
  };
  struct Buffer {
    std::unique_ptr<char, Free> data;
    std::size_t capacity = 0;
    void Allocate(std::size_t size);
    void Grow();  // twice as large, the bytes kept
  };

  void Rewind();
  // The next run of whole lines (possibly empty); false at the end.
  bool NextBlock(std::string_view& lines);
  // Reads the next block into `into` (the current block's own buffer, or
  // the spare one), the current block's unfinished line in front, and makes
  // it the current block. Returns its lines.
  std::string_view Advance(Buffer& into);

  std::filesystem::path path_;
  NulRule rule_;
  SourceFile file_;
  SourceFile::Stamp opened_;
  std::size_t block_size_;
  // A file that CountLines read whole, in one block: its size; ForEachBlock
  // then hands that block out again instead of reading the file anew.
  static constexpr std::size_t kNotWhole = ~std::size_t{0};
  std::size_t whole_ = kNotWhole;
  bool replay_ = false;           // the next block is that one
  Buffer current_;                // the block handed out last
  Buffer spare_;                  // for reading ahead, and for counting in halves
  bool ahead_ = false;            // current_ was read ahead and not handed out yet
  std::string_view ahead_lines_;  // its lines
  std::exception_ptr ahead_failure_;
  std::size_t tail_start_ = 0;  // the unfinished line at the end of the last block
  std::size_t tail_size_ = 0;
  std::size_t offset_ = 0;   // file offset of the buffer's first byte
  bool text_ended_ = false;  // a NUL was seen: the rest must be padding
  std::size_t nul_offset_ = 0;
  bool at_end_ = false;
};

}  // namespace TextLines
