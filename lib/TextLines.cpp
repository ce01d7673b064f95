#include "TextLines.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextLines {

namespace {

ReadError NulError(const std::filesystem::path& path, std::size_t offset) {
  return ReadError("ファイル " + FullPathText(path) + " のオフセット " + std::to_string(offset) +
                   " に NUL 文字があり、その後ろのデータが失われるため読み込めません。");
}

}  // namespace

std::string FullPathText(const std::filesystem::path& path) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(path, ec);
  const std::u8string text = (ec ? path : full).u8string();
  return std::string(text.begin(), text.end());
}

ReadError OpenError(const std::filesystem::path& path, std::string_view reason) {
  return ReadError("ファイル " + FullPathText(path) + " は開けません。 " + std::string(reason) + " ");
}

const char* FindLineBreak(const char* p, const char* end) {
#if defined(__SSE2__)
  // Sixteen bytes at a time: lines are short and many, so this loop is the
  // hottest of the whole run.
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p != end && *p != '\r' && *p != '\n') ++p;
  return p;
}

std::size_t CountLines(std::string_view text) {
  std::size_t count = 0;
  ForEachLine(text, [&count](std::string_view) { ++count; });
  return count;
}

std::size_t TextLength(std::string_view bytes, const std::filesystem::path& path,
                       std::size_t offset) {
  const std::size_t nul = bytes.find('\0');
  if (nul == std::string_view::npos) return bytes.size();
  if (bytes.find_first_not_of('\0', nul) != std::string_view::npos) {
    throw NulError(path, offset + nul);
  }
  return nul;
}

std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  LineReader(path).ForEachLine([&lines](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

LineReader::LineReader(std::filesystem::path path, std::size_t block_size)
    : path_(std::move(path)), file_(path_), buffer_(std::max<std::size_t>(block_size, 16)) {}

void LineReader::Rewind() {
  file_.Rewind();
  tail_start_ = 0;
  tail_size_ = 0;
  offset_ = 0;
  text_ended_ = false;
  at_end_ = false;
}

std::size_t LineReader::CountLines() {
  Rewind();
  std::size_t count = 0;
  std::string_view lines;
  while (NextBlock(lines)) count += TextLines::CountLines(lines);
  return count;
}

bool LineReader::NextBlock(std::string_view& lines) {
  if (at_end_) return false;
  // The unfinished line of the last block moves to the front.
  if (tail_start_ > 0) std::memmove(buffer_.data(), buffer_.data() + tail_start_, tail_size_);
  offset_ += tail_start_;
  const std::size_t kept = tail_size_;
  if (kept == buffer_.size()) buffer_.resize(buffer_.size() * 2);  // a line longer than a block
  const std::size_t got = file_.Read(buffer_.data() + kept, buffer_.size() - kept);
  const bool eof = got < buffer_.size() - kept;
  const std::size_t filled = kept + got;

  // A NUL ends the text; everything after it must be NUL too.
  const std::string_view fresh(buffer_.data() + kept, got);
  std::size_t text_end = filled;
  if (text_ended_) {
    if (fresh.find_first_not_of('\0') != std::string_view::npos) throw NulError(path_, nul_offset_);
    text_end = kept;
  } else if (const std::size_t length = TextLength(fresh, path_, offset_ + kept); length < got) {
    text_ended_ = true;
    nul_offset_ = offset_ + kept + length;
    text_end = kept + length;
  }

  if (eof || text_ended_) {
    lines = std::string_view(buffer_.data(), text_end);
    at_end_ = eof;
    tail_start_ = filled;
    tail_size_ = 0;
    if (text_ended_ && !eof) {
      // Only padding can follow: check it without keeping any of it.
      offset_ += filled;
      tail_start_ = 0;
    }
    return true;
  }
  // Keep the unfinished last line, and a CR whose LF may come next.
  std::size_t cut = text_end;
  if (cut > 0 && buffer_[cut - 1] == '\r') --cut;
  while (cut > 0 && buffer_[cut - 1] != '\n' && buffer_[cut - 1] != '\r') --cut;
  lines = std::string_view(buffer_.data(), cut);
  tail_start_ = cut;
  tail_size_ = filled - cut;
  return true;
}

}  // namespace TextLines
