#include "TextLines.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "ByteScan.h"
#include "LibTexts.h"
#include "PathText.h"
#include "SystemErrors.h"

namespace TextLines {

namespace {

ReadError NulError(const std::filesystem::path& path, std::size_t offset) {
  return ReadError(LibTexts::NulCharacter(FullPathText(path), offset));
}

constexpr std::uint64_t kNoNul = ~std::uint64_t{0};

// What counting the bytes [begin, end) of a file tells, for putting pieces
// counted apart together.
struct PieceCount {
  std::uint64_t nul = kNoNul;    // file offset of the piece's first NUL
  bool data_behind_nul = false;  // a byte other than NUL after it
  bool empty_text = true;        // no bytes in front of it (or the piece's end)
  char first = 0;                // the first and the last of those bytes
  char last = 0;
  std::size_t breaks = 0;  // line breaks among them; a CR as the last byte counts
  std::uint64_t read = 0;  // bytes read
};

PieceCount CountPiece(SourceFile& file, std::uint64_t begin, std::uint64_t end, char* buffer,
                      std::size_t capacity, NulRule rule) {
  PieceCount piece;
  for (std::uint64_t at = begin; at < end;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, end - at));
    const std::size_t got = file.ReadAt(at, buffer, want);
    piece.read += got;
    const std::string_view bytes(buffer, got);
    if (piece.nul != kNoNul) {
      piece.data_behind_nul = bytes.find_first_not_of('\0') != std::string_view::npos;
      if (piece.data_behind_nul) return piece;
    } else {
      std::size_t text = bytes.find('\0');
      if (text != std::string_view::npos) {
        piece.nul = at + text;
        piece.data_behind_nul = bytes.find_first_not_of('\0', text) != std::string_view::npos;
      } else {
        text = got;
      }
      if (text > 0) {
        std::size_t breaks = ByteScan::CountBreaks(buffer, buffer + text);
        // A CR LF cut by the read: its CR counted as a break of its own.
        if (!piece.empty_text && piece.last == '\r' && buffer[0] == '\n') --breaks;
        if (piece.empty_text) piece.first = buffer[0];
        piece.empty_text = false;
        piece.last = buffer[text - 1];
        piece.breaks += breaks;
      }
      if (piece.nul != kNoNul && (rule == NulRule::kEndsText || piece.data_behind_nul))
        return piece;
    }
    if (got < want) break;  // the file is shorter now
    at += got;
  }
  return piece;
}

}  // namespace

std::string FullPathText(const std::filesystem::path& path) {
  std::error_code ec;
  const auto full = std::filesystem::absolute(path, ec);
  return PathText::ToUtf8(ec ? path : full);
}

ReadError OpenError(const std::filesystem::path& path, std::string_view reason) {
  return ReadError(LibTexts::CannotOpen(FullPathText(path), reason));
}

std::size_t CountLines(std::string_view text) {
  if (text.empty()) return 0;
  const char last = text.back();
  return ByteScan::CountBreaks(text.data(), text.data() + text.size()) +
         (ByteScan::IsLineBreak(last) ? 0 : 1);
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

std::vector<std::string> ReadLines(const std::filesystem::path& path, NulRule rule) {
  std::vector<std::string> lines;
  LineReader(path, std::size_t{1} << 20, rule).ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
  });
  return lines;
}

LineReader::LineReader(std::filesystem::path path, std::size_t block_size, NulRule rule)
    : path_(std::move(path)), rule_(rule), file_(path_), opened_(file_.Stamped()) {
  // A file smaller than a block gets a block of its size and a byte more, so
  // that its end shows in the first read; never very small, since a pipe or
  // a file of the system tells no size.
  constexpr std::size_t kSmallest = 4096;
  block_size_ = std::max<std::size_t>(
      std::min<std::uint64_t>(block_size, std::max<std::uint64_t>(opened_.size + 1, kSmallest)), 1);
  current_.Allocate(block_size_);
}

void LineReader::Free::operator()(char* p) const { std::free(p); }

void LineReader::Buffer::Allocate(std::size_t size) {
  data.reset(static_cast<char*>(std::malloc(size)));
  if (!data) throw std::bad_alloc();
  capacity = size;
}

void LineReader::Buffer::Grow() {
  char* grown = static_cast<char*>(std::realloc(data.get(), capacity * 2));
  if (grown == nullptr) throw std::bad_alloc();
  (void)data.release();
  data.reset(grown);
  capacity *= 2;
}

void LineReader::Rewind() {
  // A file counted in one read is still in the block: no second read.
  replay_ = whole_ != kNotWhole;
  if (!replay_) file_.Rewind();
  ahead_ = false;
  ahead_failure_ = nullptr;
  tail_start_ = 0;
  tail_size_ = 0;
  offset_ = 0;
  text_ended_ = false;
  at_end_ = false;
}

std::size_t LineReader::CountLines() { return CountLines({}); }

// The file is counted in pieces of positional reads, one or two, the last
// read on to its end whatever its size was at the start.
std::size_t LineReader::CountLines(const Parallel& parallel) {
  constexpr std::uint64_t kToTheEnd = ~std::uint64_t{0};
  // Only where to cut it in two: the last piece is read on to the end.
  const std::uint64_t size = opened_.size;
  PieceCount front, back;
  whole_ = kNotWhole;
  if (!parallel || size / 2 < current_.capacity) {
    front = CountPiece(file_, 0, kToTheEnd, current_.data.get(), current_.capacity, rule_);
    // Read to its end short of the block's end: the whole file is in it.
    if (front.read < current_.capacity) whole_ = static_cast<std::size_t>(front.read);
  } else {
    const std::uint64_t middle = size / 2;
    if (spare_.capacity < current_.capacity) spare_.Allocate(current_.capacity);
    parallel(
        [&] {
          front = CountPiece(file_, 0, middle, current_.data.get(), current_.capacity, rule_);
        },
        [&] {
          back = CountPiece(file_, middle, kToTheEnd, spare_.data.get(), spare_.capacity, rule_);
        });
  }
  auto lines = [](std::size_t breaks, bool empty, char last) {
    return breaks + (!empty && !ByteScan::IsLineBreak(last) ? 1 : 0);
  };
  if (front.nul != kNoNul) {
    const bool data_behind = front.data_behind_nul || !back.empty_text || back.data_behind_nul;
    if (rule_ == NulRule::kRefuseDataBehind && data_behind)
      throw NulError(path_, static_cast<std::size_t>(front.nul));
    return lines(front.breaks, front.empty_text, front.last);
  }
  if (back.nul != kNoNul && rule_ == NulRule::kRefuseDataBehind && back.data_behind_nul) {
    throw NulError(path_, static_cast<std::size_t>(back.nul));
  }
  const bool cut_cr_lf =
      !front.empty_text && !back.empty_text && front.last == '\r' && back.first == '\n';
  return lines(front.breaks + back.breaks - (cut_cr_lf ? 1 : 0),
               front.empty_text && back.empty_text, back.empty_text ? front.last : back.last);
}

bool LineReader::NextBlock(std::string_view& lines) {
  if (ahead_failure_) std::rethrow_exception(std::exchange(ahead_failure_, nullptr));
  if (ahead_) {
    ahead_ = false;
    lines = ahead_lines_;
    // The block handed out before is done with. A buffer that grew for a
    // long line is not kept in reserve: two of them would hold the memory of
    // that line twice.
    if (spare_.capacity > block_size_) spare_ = Buffer();
    return true;
  }
  if (at_end_) return false;
  if (replay_) {
    replay_ = false;
    at_end_ = true;
    const std::string_view bytes(current_.data.get(), whole_);
    lines =
        bytes.substr(0, rule_ == NulRule::kEndsText ? bytes.find('\0') : TextLength(bytes, path_));
    return true;
  }
  lines = Advance(current_);
  return true;
}

void LineReader::ReadAhead() {
  // A long line begun at the end of the block is read on in its own buffer:
  // a copy of it in the spare one would hold it twice.
  if (ahead_ || ahead_failure_ || at_end_ || tail_size_ >= block_size_ / 2) return;
  try {
    if (!spare_.data) spare_.Allocate(block_size_);
    ahead_lines_ = Advance(spare_);
    ahead_ = true;
  } catch (...) {
    ahead_failure_ = std::current_exception();
  }
}

std::string_view LineReader::Advance(Buffer& into) {
  // The unfinished line of the current block moves to the front.
  const std::size_t kept = tail_size_;
  while (kept >= into.capacity) into.Grow();  // a line longer than a block
  if (&into == &current_) {
    if (tail_start_ > 0) std::memmove(into.data.get(), into.data.get() + tail_start_, kept);
    // Past a long line the block has its usual size again, so the blocks
    // behind it can be split and read ahead. (Should the system not give
    // the memory back, the larger block does no harm.)
    if (into.capacity > block_size_ && kept <= block_size_ / 2) {
      if (char* const smaller = static_cast<char*>(std::realloc(into.data.get(), block_size_))) {
        (void)into.data.release();
        into.data.reset(smaller);
        into.capacity = block_size_;
      }
    }
  } else if (kept > 0) {
    std::memcpy(into.data.get(), current_.data.get() + tail_start_, kept);
  }
  const std::size_t got = file_.Read(into.data.get() + kept, into.capacity - kept);
  const bool eof = got < into.capacity - kept;
  const std::size_t filled = kept + got;
  const std::size_t offset = offset_ + tail_start_;  // of the block's first byte

  // A NUL ends the text; everything after it must be NUL too.
  const std::string_view fresh(into.data.get() + kept, got);
  std::size_t text_end = filled;
  bool text_ended = text_ended_;
  std::size_t nul_offset = nul_offset_;
  if (text_ended) {
    if (fresh.find_first_not_of('\0') != std::string_view::npos) throw NulError(path_, nul_offset);
    text_end = kept;
  } else if (rule_ == NulRule::kEndsText) {
    if (const std::size_t nul = fresh.find('\0'); nul != std::string_view::npos) {
      text_ended = true;
      text_end = kept + nul;
    }
  } else if (const std::size_t length = TextLength(fresh, path_, offset + kept); length < got) {
    text_ended = true;
    nul_offset = offset + kept + length;
    text_end = kept + length;
  }

  // Nothing failed: the block becomes the current one.
  if (&into != &current_) std::swap(current_, spare_);
  offset_ = offset;
  text_ended_ = text_ended;
  nul_offset_ = nul_offset;
  const char* const data = current_.data.get();
  if (eof || text_ended_) {
    // Under kEndsText nothing behind the NUL is read at all.
    at_end_ = eof || rule_ == NulRule::kEndsText;
    tail_start_ = filled;
    tail_size_ = 0;
    if (text_ended_ && !eof) {
      // Only padding can follow: check it without keeping any of it.
      offset_ += filled;
      tail_start_ = 0;
    }
    return std::string_view(data, text_end);
  }
  // Keep the unfinished last line, and a CR whose LF may come next.
  // The kept line holds no break but perhaps a CR as its last byte, so the
  // search stops there: a long line is not searched again after each read.
  const std::size_t lowest = kept > 0 ? kept - 1 : 0;
  std::size_t cut = text_end;
  if (cut > 0 && data[cut - 1] == '\r') --cut;
  while (cut > lowest && !ByteScan::IsLineBreak(data[cut - 1])) --cut;
  if (cut == lowest) cut = 0;
  tail_start_ = cut;
  tail_size_ = filled - cut;
  return std::string_view(data, cut);
}

}  // namespace TextLines
