#include "ConvertLines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ByteScan.h"
#include "Strs.h"
#include "TextLines.h"

namespace conversion {

namespace {

constexpr std::string_view kMarker = "%";
constexpr std::string_view kOpener = "&f(";
constexpr std::string_view kNewOpener = "&f(1,";
constexpr std::string_view kEmptyArguments = ",,,";
constexpr std::string_view kEscapedBreak = "\\n";
constexpr std::string_view kHeaderPrefix = "=?/?/? ";
constexpr std::string_view kLineEnd = "\r\n";
// AddText hands its finished lines to the sink in pieces of about this size;
// runs of lines this long or longer go to it as they are.
constexpr std::size_t kPendingSize = 1 << 16;
constexpr std::size_t kCopiedRun = 1 << 10;
// Block lines AddText joins at a time.
constexpr std::size_t kBlockRun = 64;

// Offset of the first "$" that stands inside a call: behind an opener, with
// the parentheses since the nearest opener never closing more than they
// open. A "$" elsewhere belongs to the user's own text and stays put.
// `from` is the first opener's offset: no "$" before it can count.
// What FindMovedArgument looks at in a byte; most bytes are nothing to it,
// and one look at a table tells.
enum ByteKind : unsigned char { kPlain, kLead, kAmpersand, kOpen, kClose, kDollar };

constexpr auto kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int b = 0; b < 256; ++b) {
    if (Strs::IsLeadByte(static_cast<unsigned char>(b))) kinds[b] = kLead;
  }
  kinds['&'] = kAmpersand;
  kinds['('] = kOpen;
  kinds[')'] = kClose;
  kinds['$'] = kDollar;
  return kinds;
}();

std::size_t FindMovedArgument(std::string_view line, std::size_t from) {
  bool inside = false;
  long depth = 0;
  for (std::size_t i = from; i < line.size();) {
    switch (kByteKinds[static_cast<unsigned char>(line[i])]) {
      case kPlain:
        break;
      case kLead:
        ++i;  // its second byte counts for nothing
        break;
      case kAmpersand:
        if (i + 2 < line.size() && line[i + 1] == 'f' && line[i + 2] == '(') {
          inside = true;
          depth = 0;
          i += kOpener.size() - 1;
        }
        break;
      case kOpen:
        if (inside) ++depth;
        break;
      case kClose:
        if (inside) inside = --depth >= 0;
        break;
      case kDollar:
        if (inside) return i;
        break;
    }
    ++i;
  }
  return std::string_view::npos;
}

// The double quotes of data[0, size) that start a character turned into
// single ones, one search per quote. As in Strs::FindText: a quote is a
// character of its own when the run of lead-range bytes before it, back to
// a known boundary, has even length.
void ReplaceQuotes(char* data, std::size_t size) {
  std::size_t known = 0;
  auto at_quote = [&](std::size_t j) {
    std::size_t run = j;
    while (run > known && Strs::IsLeadByte(static_cast<unsigned char>(data[run - 1]))) --run;
    if ((j - run) % 2 == 0) data[j] = '\'';
    known = j + 1;  // behind a quote or behind a second byte, a character starts
  };
  std::size_t pos = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a block's lines are short and hold few quotes.
  const __m128i quote = _mm_set1_epi8('"');
  for (; pos + 16 <= size; pos += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
    for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
         mask != 0; mask &= mask - 1) {
      at_quote(pos + static_cast<std::size_t>(std::countr_zero(mask)));
    }
  }
  if (pos < size && size >= 16) {
    // The last bytes in a window that ends with the text, less those seen.
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + size - 16));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, quote)));
    mask &= ~0u << (16 - (size - pos));
    for (; mask != 0; mask &= mask - 1)
      at_quote(size - 16 + static_cast<std::size_t>(std::countr_zero(mask)));
    pos = size;
  }
#endif
  for (; pos < size; ++pos) {
    if (data[pos] == '"') at_quote(pos);
  }
}

// Where to cut `text`, which starts a character, at `size` or one byte
// before, so that the cut starts a character too: behind a byte outside the
// lead range, lead-range bytes pair up. Never 0 where text has bytes.
std::size_t CharacterCut(std::string_view text, std::size_t size) {
  std::size_t run = size;
  while (run > 0 && Strs::IsLeadByte(static_cast<unsigned char>(text[run - 1]))) --run;
  const std::size_t cut = (size - run) % 2 == 0 ? size : size - 1;
  return cut != 0 ? cut : std::min<std::size_t>(2, text.size());
}

// `line` appended to `out` with its double quotes turned into single ones.
void AppendQuotesReplaced(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out.append(line);
  ReplaceQuotes(out.data() + start, line.size());
}

// The ends of the argument at offset p: the first "," and the first ")" behind
// it that stand outside every pair of parentheses opened behind it, so
// parentheses of the user's own text keep their contents. npos when absent;
// `comma` is npos as well when no such "," comes before `close`.
struct ArgumentEnds {
  std::size_t comma = std::string_view::npos;
  std::size_t close = std::string_view::npos;
};

ArgumentEnds FindArgumentEnds(std::string_view text, std::size_t p) {
  ArgumentEnds ends;
  std::size_t depth = 0;
  for (std::size_t i = p; i < text.size(); ++i) {
    const char c = text[i];
    if (Strs::IsLeadByte(static_cast<unsigned char>(c))) {
      ++i;  // its second byte counts for nothing
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth == 0) {
        ends.close = i;
        return ends;
      }
      --depth;
    } else if (c == ',' && depth == 0 && ends.comma == std::string_view::npos) {
      ends.comma = i;
    }
  }
  ends.comma = std::string_view::npos;
  return ends;
}

// Moves the argument at offset p (its "$" up to its comma) of `line` behind
// ",,," in front of the ")" that ends the call. Offsets count from `start`.
void MoveArgument(std::string& line, std::size_t start, std::size_t p) {
  const std::string_view text = std::string_view(line).substr(start);
  const auto [comma, close] = FindArgumentEnds(text, p);
  if (close == std::string_view::npos) return;  // no end of call: nothing to move it to
  if (comma == std::string_view::npos) {
    // The argument is the call's last one: it already stands at the end.
    line.insert(start + close, kEmptyArguments);
    return;
  }
  // A "$" argument, then the rest up to ")", become the rest, ",,,", the argument.
  thread_local std::string moved;
  moved.assign(text, comma + 1, close - comma - 1);
  moved.append(kEmptyArguments);
  moved.append(text, p, comma - p);
  line.replace(start + p, close - p, moved);
}

bool IsOpenerAt(std::string_view line, std::size_t i) {
  return i + 2 < line.size() && line[i + 1] == 'f' && line[i + 2] == '(';
}

// Copies a few bytes with a handful of unaligned moves instead of a call.
inline void CopyBytes(char* to, const char* from, std::size_t n) {
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n >= 16) {
    for (std::size_t i = 0; i + 16 < n; i += 16) std::memcpy(to + i, from + i, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// What RewriteSingleCall writes at most beyond the line's own bytes.
constexpr std::size_t kRewriteGrowth = kNewOpener.size() - kOpener.size() + kEmptyArguments.size();

// RewriteLine's "&f(" part for a line whose only opener is at `opener`, in
// one walk and a few copies instead of a replacement, a search and a
// rearrangement of the copy. The walk is FindMovedArgument's behind the
// opener; FindArgumentEnds then finds the argument's ends. Writes at most
// line.size() + kRewriteGrowth bytes to `out` and returns how many; npos,
// with nothing written, when the line holds a second opener: the general
// code handles that.
std::size_t RewriteSingleCall(std::string_view line, std::size_t opener, char* out) {
  constexpr std::size_t npos = std::string_view::npos;
  const std::size_t size = line.size();
  const char* const s = line.data();
  std::size_t p = npos;
  std::size_t i = opener + kOpener.size();
  for (long depth = 0; i < size && p == npos; ++i) {
    switch (kByteKinds[static_cast<unsigned char>(s[i])]) {
      case kPlain:
        break;
      case kLead:
        ++i;
        break;
      case kAmpersand:
        if (IsOpenerAt(line, i)) return npos;
        break;
      case kOpen:
        ++depth;
        break;
      case kClose:
        // The call is closed: no "$" behind it counts.
        if (--depth < 0) {
          if (Strs::FindText(line, kOpener, i + 1) != npos) return npos;
          i = size;
        }
        break;
      case kDollar:
        p = i;
        break;
    }
  }
  ArgumentEnds ends;
  if (p != npos) {
    // A second opener, inside the argument or behind it, is the general
    // code's.
    if (Strs::FindText(line, kOpener, p) != npos) return npos;
    ends = FindArgumentEnds(line, p);
  }
  const auto [comma, close] = ends;
  char* o = out;
  auto put = [&o](const char* from, std::size_t n) {
    CopyBytes(o, from, n);
    o += n;
  };
  put(s, opener);
  put(kNewOpener.data(), kNewOpener.size());
  const std::size_t args = opener + kOpener.size();
  if (close == npos) {
    put(s + args, size - args);
  } else if (comma == npos) {
    put(s + args, close - args);
    put(kEmptyArguments.data(), kEmptyArguments.size());
    put(s + close, size - close);
  } else {
    put(s + args, p - args);
    put(s + comma + 1, close - comma - 1);
    put(kEmptyArguments.data(), kEmptyArguments.size());
    put(s + p, comma - p);
    put(s + close, size - close);
  }
  return static_cast<std::size_t>(o - out);
}

// Every "E:" that starts a character of data[0, size) becomes "D:". The
// colons are found with memchr; as in Strs::FindText, the "E" before one
// starts a character when the run of lead-range bytes before it, back to a
// known boundary, has even length.
void ReplaceEColons(char* data, std::size_t size) {
  std::size_t known = 0;
  for (std::size_t pos = 1; pos < size;) {
    std::size_t j = pos;
    if (data[pos] != ':') {
      auto* const hit = static_cast<char*>(std::memchr(data + pos, ':', size - pos));
      if (hit == nullptr) return;
      j = static_cast<std::size_t>(hit - data);
    }
    if (data[j - 1] == 'E') {
      std::size_t run = j - 1;
      while (run > known && Strs::IsLeadByte(static_cast<unsigned char>(data[run - 1]))) --run;
      if ((j - 1 - run) % 2 == 0) data[j - 1] = 'D';
      known = j + 1;  // behind the single-byte "E" and ":"
    }
    pos = j + 2;  // a colon right behind this one has no "E" before it
  }
}

// The rewrite of a line into out[0, line.size() + kRewriteGrowth) when no
// more is needed (one opener at most); npos, with nothing written, when the
// general code must make it.
std::size_t RewriteShort(std::string_view line, char* out) {
  const std::size_t opener = Strs::FindText(line, kOpener);
  std::size_t n = line.size();
  if (opener == std::string_view::npos) {
    CopyBytes(out, line.data(), n);
  } else {
    n = RewriteSingleCall(line, opener, out);
    if (n == std::string_view::npos) return n;
  }
  // "D:" is as long as "E:", so the replacement can be made in place. The
  // rewrite keeps a line's first two bytes unless they are an opener's.
  if (line.starts_with("E:")) ReplaceEColons(out, n);
  return n;
}

// The rewritten form of a long line, written out in parts as it is made, so
// the line is not held a second time: pieces of the source go through the
// "&f(" replacement and, for a line that begins with "E:", the "E:" walk as
// they pass. The last byte stays, for a block to look at.
class PartWriter {
 public:
  PartWriter(TargetSink& sink, std::size_t part_size, bool e_rule)
      : sink_(sink), part_size_(std::max<std::size_t>(part_size, 1)), e_rule_(e_rule) {}

  // `text` from a character boundary of the source to another, openers
  // replaced on the way.
  void Replaced(std::string_view text) {
    std::size_t rest = 0;
    for (std::size_t at; (at = Strs::FindText(text, kOpener, rest)) != std::string_view::npos;) {
      Put(text.substr(rest, at - rest));
      Put(kNewOpener);
      rest = at + kOpener.size();
    }
    Put(text.substr(rest));
  }

  void Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), part_size_);
      const std::size_t start = buffer_.size();
      buffer_.append(bytes.substr(0, n));
      if (e_rule_) Walk(start);
      bytes.remove_prefix(n);
      if (buffer_.size() > part_size_) Send();
    }
  }

  // Sends all but the last byte, which becomes `last`.
  void Finish(std::string& last) {
    Send();
    last.assign(buffer_);
  }

 private:
  // The "E:" rule over the bytes from `start` on, one character at a time;
  // a character or an "E:" may have begun in the bytes before.
  void Walk(std::size_t start) {
    for (std::size_t i = start; i < buffer_.size(); ++i) {
      const char c = buffer_[i];
      if (trail_) {
        trail_ = false;
      } else if (after_e_ && c == ':') {
        buffer_[i - 1] = 'D';
        after_e_ = false;
      } else {
        after_e_ = c == 'E';
        trail_ = Strs::IsLeadByte(static_cast<unsigned char>(c));
      }
    }
  }

  void Send() {
    if (buffer_.size() <= 1) return;
    sink_.Part(std::string_view(buffer_).substr(0, buffer_.size() - 1));
    buffer_.erase(0, buffer_.size() - 1);
  }

  TargetSink& sink_;
  std::size_t part_size_;
  bool e_rule_;
  bool after_e_ = false;  // the last byte is an "E" that starts a character
  bool trail_ = false;    // the next byte is the second byte of a character
  std::string buffer_;
};

// The start of the line that ends at `end`, no earlier than `begin`.
const char* LineStart(const char* begin, const char* end) {
#if defined(__GLIBC__)
  const void* const lf = memrchr(begin, '\n', static_cast<std::size_t>(end - begin));
  return lf == nullptr ? begin : static_cast<const char*>(lf) + 1;
#else
  while (end != begin && end[-1] != '\n') --end;
  return end;
#endif
}

// Without a popcount instruction in the baseline, std::popcount becomes a
// library call; this is a handful of instructions.
int PopCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

// Finds runs of lines that no rule changes in a text of whole lines, a few
// kilobytes of masks at a time: a bit for every byte that makes its line
// one to look at (an "&", a "%" or "E" in front, a break other than CR LF),
// and a bit for every LF.
class PlainRuns {
 public:
  PlainRuns(const char* begin, const char* end) : begin_(begin), end_(end) {}

  // The end of the longest run of whole lines from `from` (a line start) in
  // which no line needs looking at, at most `max_lines` of them; `lines` is
  // set to their number. Returns `from` when the first line needs looking at.
  const char* Run(const char* from, std::size_t max_lines, std::size_t& lines) {
    lines = 0;
    if (*from == '%' || *from == 'E') return from;  // a line start that no LF marks
    std::size_t at = static_cast<std::size_t>(from - begin_);
    const char* run_end = from;
    std::uint64_t keep = ~std::uint64_t{0} << (at % ByteScan::kWindow);
    for (std::size_t w = at / ByteScan::kWindow;; ++w, keep = ~std::uint64_t{0}) {
      // A run may end in the window before the loaded ones.
      if (w < loaded_ || w >= loaded_end_) {
        if (w * ByteScan::kWindow >= Size()) return run_end;
        Load(w);
      }
      const std::uint64_t bad = bad_[w - loaded_] & keep;
      std::uint64_t lfs = lf_[w - loaded_] & keep;
      if (bad != 0) lfs &= (bad & -bad) - 1;  // the LFs before the first line to look at
      const char* const base = begin_ + w * ByteScan::kWindow;
      const auto n = static_cast<std::size_t>(PopCount(lfs));
      if (lines + n >= max_lines) {
        for (std::size_t skip = max_lines - lines - 1; skip > 0; --skip) lfs &= lfs - 1;
        lines = max_lines;
        return base + std::countr_zero(lfs) + 1;
      }
      lines += n;
      if (lfs != 0) run_end = base + (63 - std::countl_zero(lfs)) + 1;
      if (bad != 0) return run_end;
    }
  }

 private:
  static constexpr std::size_t kWindows = 64;

  std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }

  // Masks for the windows from w on.
  void Load(std::size_t w) {
    const std::size_t size = Size();
    const std::size_t full = size / ByteScan::kWindow;
    std::size_t count = std::min(kWindows, (size + ByteScan::kWindow - 1) / ByteScan::kWindow - w);
    ByteScan::Window windows[kWindows];
    const std::size_t whole = std::min(count, full > w ? full - w : 0);
    ByteScan::Classify(begin_ + w * ByteScan::kWindow, whole, windows);
    if (whole < count) {
      // The last, partial window, padded with bytes that mean nothing.
      char padded[ByteScan::kWindow] = {};
      const std::size_t offset = (w + whole) * ByteScan::kWindow;
      std::memcpy(padded, begin_ + offset, size - offset);
      ByteScan::Classify(padded, 1, windows + whole);
    }
    // Carries from the window before, when there is one.
    std::uint64_t lf_before = 0, cr_before = 0;
    if (w > 0) {
      lf_before = begin_[w * ByteScan::kWindow - 1] == '\n';
      cr_before = begin_[w * ByteScan::kWindow - 1] == '\r';
    }
    for (std::size_t i = 0; i < count; ++i) {
      const ByteScan::Window& m = windows[i];
      const std::size_t next = (w + i + 1) * ByteScan::kWindow;
      const std::uint64_t lf_after = next < size && begin_[next] == '\n';
      const std::uint64_t starts = m.lf << 1 | lf_before;
      const std::uint64_t cr_lf = m.cr & (m.lf >> 1 | lf_after << 63);
      const std::uint64_t lf_after_cr = m.lf & (m.cr << 1 | cr_before);
      bad_[i] = m.amp | (m.lead & starts) | (m.cr & ~cr_lf) | (m.lf & ~lf_after_cr);
      lf_[i] = m.lf;
      lf_before = m.lf >> 63;
      cr_before = m.cr >> 63;
    }
    loaded_ = w;
    loaded_end_ = w + count;
  }

  const char* begin_;
  const char* end_;
  std::size_t loaded_ = 0;
  std::size_t loaded_end_ = 0;
  std::uint64_t bad_[kWindows];
  std::uint64_t lf_[kWindows];
};

}  // namespace

void TargetSink::Lines(std::string_view lines) {
  while (!lines.empty()) {
    const std::size_t end = lines.find("\r\n");
    Line(lines.substr(0, end));
    lines.remove_prefix(end + 2);
  }
}

void TargetSink::Part(std::string_view) {
  throw std::logic_error("a part of a line for a sink that takes none");
}

ListIndexError::ListIndexError(int index)
    : std::runtime_error("リストのインデックスが範囲を超えています (" + std::to_string(index) +
                         ")"),
      index_(index) {}

void RewriteLine(std::string_view line, std::string& out) {
  const std::size_t start = out.size();
  out.resize(start + line.size() + kRewriteGrowth);
  const std::size_t n = RewriteShort(line, out.data() + start);
  if (n != std::string_view::npos) {
    out.resize(start + n);
    return;
  }
  out.resize(start);
  // More than one opener. The text before the first holds none.
  const std::size_t opener = Strs::FindText(line, kOpener);
  out.append(line, 0, opener);
  Strs::AppendReplaced(out, line.substr(opener), kOpener, kNewOpener);
  // `start` is a character boundary, so the rewritten line can be searched
  // on its own.
  const std::size_t p = FindMovedArgument(std::string_view(out).substr(start), opener);
  if (p != std::string_view::npos) MoveArgument(out, start, p);
  if (line.starts_with("E:")) ReplaceEColons(out.data() + start, out.size() - start);
}

std::string RewriteLine(std::string_view line) {
  std::string out;
  RewriteLine(line, out);
  return out;
}

LineConverter::LineConverter(std::string_view header_name, TargetSink& sink, std::size_t part_size)
    : sink_(sink), part_size_(part_size), header_name_(header_name) {}

// A block changes only the last line's end: its last byte (a double quote
// that is held) and, once a block line is joined, its last two ("\n"),
// after which the byte before them is the last.
void LineConverter::SendFront() {
  constexpr std::size_t keep = kEscapedBreak.size() + 1;
  if (last_.size() <= std::max(part_size_, keep) || !sink_.TakesParts()) return;
  FlushPending();
  sink_.Part(std::string_view(last_).substr(0, last_.size() - keep));
  last_.erase(0, last_.size() - keep);
  last_.shrink_to_fit();
}

void LineConverter::SendHeader() {
  std::string header(kHeaderPrefix);
  header += header_name_;
  sink_.Line(header);
}

void LineConverter::NeedLastLine() const {
  if (!has_last_) throw ListIndexError(-1);
  // AddPlain keeps the last line whenever a block could follow it.
  if (last_written_) throw std::logic_error("the last target line went out before a block");
}

// StartTargetLine for AddText: the last line goes behind the pending ones.
void LineConverter::EndLastLine() {
  if (has_last_ && !last_written_) {
    char* const to = PendingSpace(last_.size() + kLineEnd.size());
    CopyBytes(to, last_.data(), last_.size());
    std::memcpy(to + last_.size(), kLineEnd.data(), kLineEnd.size());
    pending_size_ += last_.size() + kLineEnd.size();
  }
  last_written_ = true;
}

// Room for `bytes` more pending bytes, at the returned end.
char* LineConverter::PendingSpace(std::size_t bytes) {
  if (pending_capacity_ - pending_size_ < bytes) {
    const std::size_t capacity = std::max(kPendingSize + kCopiedRun, 2 * (pending_size_ + bytes));
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (pending_size_ != 0) std::memcpy(grown.get(), pending_.get(), pending_size_);
    pending_ = std::move(grown);
    pending_capacity_ = capacity;
  }
  return pending_.get() + pending_size_;
}

void LineConverter::AppendPending(const char* bytes, std::size_t size) {
  CopyBytes(PendingSpace(size), bytes, size);
  pending_size_ += size;
}

void LineConverter::FlushPending() {
  if (pending_size_ == 0) return;
  sink_.Lines(std::string_view(pending_.get(), pending_size_));
  pending_size_ = 0;
  // A long line made it grow: it need not stay that large.
  if (pending_capacity_ > 4 * kPendingSize) {
    pending_.reset();
    pending_capacity_ = 0;
  }
}

void LineConverter::StartTargetLine() {
  if (has_last_ && !last_written_) sink_.Line(last_);
  last_.clear();
  last_written_ = false;
}

// RewriteLine without the rewritten line in memory. The "$" and the ends of
// its argument are found in the source line: the replacement of openers adds
// only "1," behind each "(", which is nothing to either search, and no opener
// spans the pieces cut at the "$", the "," and the ")".
void LineConverter::RewriteInParts(std::string_view line) {
  PartWriter out(sink_, part_size_, line.starts_with("E:"));
  const std::size_t opener = Strs::FindText(line, kOpener);
  const std::size_t p = opener == std::string_view::npos ? opener : FindMovedArgument(line, opener);
  const ArgumentEnds ends =
      p == std::string_view::npos ? ArgumentEnds{} : FindArgumentEnds(line, p);
  if (ends.close == std::string_view::npos) {
    out.Replaced(line);
  } else if (ends.comma == std::string_view::npos) {
    out.Replaced(line.substr(0, ends.close));
    out.Put(kEmptyArguments);
    out.Replaced(line.substr(ends.close));
  } else {
    out.Replaced(line.substr(0, p));
    out.Replaced(line.substr(ends.comma + 1, ends.close - ends.comma - 1));
    out.Put(kEmptyArguments);
    out.Replaced(line.substr(p, ends.comma - p));
    out.Replaced(line.substr(ends.close));
  }
  out.Finish(last_);
}

// A block line joined onto the last target line, its double quotes turned
// into single ones and "\n" behind it. A long one is joined a piece at a
// time, each cut where a character starts, and goes out as it comes, so it
// is not held a second time.
void LineConverter::JoinBlockLine(std::string_view line) {
  if (sink_.TakesParts()) {
    while (line.size() > part_size_) {
      const std::size_t n = CharacterCut(line, part_size_);
      AppendQuotesReplaced(last_, line.substr(0, n));
      SendFront();
      line.remove_prefix(n);
    }
  }
  AppendQuotesReplaced(last_, line);
  last_ += kEscapedBreak;
  SendFront();
}

std::size_t LineConverter::AddText(std::string_view& text, std::size_t max_lines) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  PlainRuns runs(begin, end);
  const char* at = begin;
  std::size_t lines = 0;
  const bool parts = sink_.TakesParts();
  try {
    while (at != end && lines < max_lines) {
      if (pending_size_ >= kPendingSize) FlushPending();
      if (has_last_ && !in_block_) {
        std::size_t n = 0;
        const char* const run_end = runs.Run(at, max_lines - lines, n);
        if (n > 0) {
          // Only a line "%" can still change the run's last line; the text's
          // end gives no answer yet.
          AddPlain(at, run_end, n, run_end == end || *run_end == '%');
          at = run_end;
          lines += n;
          continue;
        }
      }
      const char* const stop = TextLines::FindLineBreak(at, end);
      const auto size = static_cast<std::size_t>(stop - at);
      // Lines that end in CR LF behind a target line are handled here, the
      // rest as Add handles them.
      if (has_last_ && end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n') {
        const char* const next = stop + 2;
        if (size == 1 && *at == '%') {
          ++index_;
          in_block_ ? CloseBlock() : OpenBlock();
          ++lines;
          at = next;
          continue;
        }
        if (in_block_) {
          at = AddBlockLines(at, stop, end, max_lines, lines);
          continue;
        }
        if (size <= part_size_ || !parts) {
          ++index_;
          ++lines;
          EndLastLine();
          const std::string_view line(at, size);
          if (next == end || *next == '%') {
            // A block may still join onto it.
            last_.clear();
            RewriteLine(line, last_);
            last_written_ = false;
          } else {
            char* const to = PendingSpace(size + kRewriteGrowth + kLineEnd.size());
            std::size_t n = RewriteShort(line, to);
            if (n == std::string_view::npos) {
              last_.clear();
              RewriteLine(line, last_);
              n = last_.size();
              CopyBytes(PendingSpace(n + kLineEnd.size()), last_.data(), n);
            }
            std::memcpy(pending_.get() + pending_size_ + n, kLineEnd.data(), kLineEnd.size());
            pending_size_ += n + kLineEnd.size();
          }
          at = next;
          continue;
        }
      }
      FlushPending();
      Add(std::string_view(at, size));
      ++lines;
      at = stop;
      if (at != end) {
        ++at;
        if (*stop == '\r' && at != end && *at == '\n') ++at;
      }
    }
  } catch (const ListIndexError&) {
    FlushPending();
    throw;
  }
  FlushPending();
  text.remove_prefix(static_cast<std::size_t>(at - begin));
  return lines;
}

// The lines of a block from `at` (whose break is the CR LF at `stop`) on, as
// many as end in CR LF and are no marker, joined onto the last target line at
// once: CR LF becomes "\n" in place (as long), and the quotes of all of them
// are replaced in one go, a break being no lead byte. Returns the end of the
// lines joined; `lines` counts them.
const char* LineConverter::AddBlockLines(const char* at, const char* stop, const char* end,
                                         std::size_t max_lines, std::size_t& lines) {
  if (static_cast<std::size_t>(stop - at) > part_size_ && sink_.TakesParts()) {
    ++index_;
    ++lines;
    JoinBlockLine(std::string_view(at, static_cast<std::size_t>(stop - at)));
    return stop + 2;
  }
  std::size_t breaks[kBlockRun];
  std::size_t n = 0;
  const char* next = at;
  for (;;) {
    breaks[n++] = static_cast<std::size_t>(stop - at);
    next = stop + 2;
    ++lines;
    if (n == kBlockRun || lines == max_lines || next == end ||
        static_cast<std::size_t>(next - at) > part_size_) {
      break;
    }
    stop = TextLines::FindLineBreak(next, end);
    if (end - stop < 2 || stop[0] != '\r' || stop[1] != '\n') break;
    if (stop - next == 1 && *next == '%') break;
    // A long line is joined on its own, in pieces.
    if (static_cast<std::size_t>(stop - next) > part_size_) break;
  }
  index_ += n;
  const std::size_t start = last_.size();
  const auto size = static_cast<std::size_t>(next - at);
  last_.append(at, size);
  char* const data = last_.data() + start;
  for (std::size_t k = 0; k < n; ++k) {
    data[breaks[k]] = kEscapedBreak[0];
    data[breaks[k] + 1] = kEscapedBreak[1];
  }
  ReplaceQuotes(data, size);
  SendFront();
  return next;
}

// [begin, end): `lines` whole lines that no rule changes, each ending in CR
// LF. The line before them is finished; the last of them stays the last
// target line when a block may still join onto it.
void LineConverter::AddPlain(const char* begin, const char* end, std::size_t lines, bool may_join) {
  EndLastLine();
  index_ += lines;
  const char* last = end;
  if (may_join) {
    last = end - 2;  // its CR LF
    last = LineStart(begin, last);
  }
  const auto size = static_cast<std::size_t>(last - begin);
  if (size < kCopiedRun) {
    AppendPending(begin, size);
  } else {
    FlushPending();
    sink_.Lines(std::string_view(begin, size));
  }
  if (may_join) {
    std::string_view line(last, static_cast<std::size_t>(end - 2 - last));
    if (line.size() > part_size_ && sink_.TakesParts()) {
      FlushPending();
      sink_.Part(line.substr(0, line.size() - 1));
      line.remove_prefix(line.size() - 1);
    }
    last_.assign(line);
  }
  last_written_ = !may_join;
}

void LineConverter::OpenBlock() {
  in_block_ = true;
  NeedLastLine();
  if (!last_.empty() && last_.back() == '"') {
    last_.pop_back();
    held_quote_ = true;
  }
  last_ += '|';
}

void LineConverter::CloseBlock() {
  in_block_ = false;
  NeedLastLine();
  if (last_.ends_with(kEscapedBreak)) last_.resize(last_.size() - kEscapedBreak.size());
  if (held_quote_) {
    last_ += '"';
    held_quote_ = false;
  }
}

void LineConverter::Add(std::string_view line) {
  const bool first = index_++ == 0;
  if (line == kMarker) {
    if (in_block_) {
      CloseBlock();
    } else if (first) {
      in_block_ = true;
    } else {
      OpenBlock();
    }
    return;
  }
  if (in_block_) {
    NeedLastLine();
    JoinBlockLine(line);
    return;
  }
  const bool first_target_line = !has_last_;
  StartTargetLine();
  has_last_ = true;
  // Nothing done to this line later can change its first byte.
  const bool header = first_target_line && !line.starts_with('=');
  if (line.size() > part_size_ && sink_.TakesParts() && !line.starts_with("E:") &&
      Strs::FindText(line, kOpener) == std::string_view::npos) {
    // A long line that no rule changes goes out as it is, without a copy.
    if (header) SendHeader();
    sink_.Part(line.substr(0, line.size() - 1));
    last_.assign(1, line.back());
    return;
  }
  if (line.size() > part_size_ && sink_.TakesParts()) {
    // The rewrite keeps the first byte: "&f(" and "E:" begin with neither "=".
    if (header) SendHeader();
    RewriteInParts(line);
    return;
  }
  RewriteLine(line, last_);
  if (header) SendHeader();
}

void LineConverter::Finish() {
  if (in_block_ && has_last_) Add(kMarker);
  if (has_last_ && !last_written_) sink_.Line(last_);
  last_.clear();
  has_last_ = false;
  last_written_ = false;
}

LineConverter::LineConverter(Continuing, TargetSink& sink, std::size_t part_size)
    : sink_(sink), part_size_(part_size), has_last_(true), last_written_(true), index_(1) {}

std::size_t LineConverter::SplitPoint(std::string_view text, std::size_t from) const {
  // Early in the pass the first line may still be missing or be a marker.
  if (!has_last_ || index_ == 0) return std::string_view::npos;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  auto line_end = [&](const char* p) { return TextLines::FindLineBreak(p, end); };
  auto next_line = [&](const char* stop) {
    if (stop == end) return end;
    const char* p = stop + 1;
    if (*stop == '\r' && p != end && *p == '\n') ++p;
    return p;
  };
  auto is_marker = [&](const char* p) {
    return p != end && *p == '%' && (p + 1 == end || p[1] == '\r' || p[1] == '\n');
  };
  const char* at = begin + std::min(from, text.size());
  // To a line start: behind a break, not between the CR and LF of one.
  if (at != begin && !(at[-1] == '\n' || (at[-1] == '\r' && (at == end || *at != '\n')))) {
    at = next_line(line_end(at));
  }
  // Whether a block is open there: every marker in front flips it. "%"
  // is never the second byte of a character, nor is a break.
  bool in_block = in_block_;
  for (const char* p = begin;
       (p = static_cast<const char*>(std::memchr(p, '%', static_cast<std::size_t>(at - p)))) !=
       nullptr;
       ++p) {
    if ((p == begin || p[-1] == '\n' || p[-1] == '\r') && is_marker(p)) in_block = !in_block;
  }
  while (at != end) {
    if (!in_block && !is_marker(at)) return static_cast<std::size_t>(at - begin);
    if (is_marker(at)) in_block = !in_block;
    at = next_line(line_end(at));
  }
  return std::string_view::npos;
}

void LineConverter::Join(LineConverter& rest, std::string_view rest_lines) {
  // The rest began with a line of its own outside blocks: this converter's
  // last line is final.
  StartTargetLine();
  if (!rest_lines.empty()) sink_.Lines(rest_lines);
  last_ = std::move(rest.last_);
  has_last_ = rest.has_last_;
  last_written_ = rest.last_written_;
  index_ += rest.index_ - 1;
  in_block_ = rest.in_block_;
  held_quote_ = rest.held_quote_;
}

std::vector<std::string> ConvertLines(const std::vector<std::string>& source,
                                      std::string_view header_name, const ProgressSink& progress) {
  struct Collect : TargetSink {
    std::vector<std::string> lines;
    void Line(std::string_view line) override { lines.emplace_back(line); }
  } target;
  LineConverter converter(header_name, target);
  for (std::size_t i = 0; i < source.size(); ++i) {
    converter.Add(source[i]);
    if (progress) progress(i, source.size());
  }
  converter.Finish();
  return std::move(target.lines);
}

}  // namespace conversion
