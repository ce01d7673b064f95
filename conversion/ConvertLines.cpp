#include "ConvertLines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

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

// `line` appended to `out` with its double quotes turned into single ones:
// ReplaceAll with one copy of the line and one search per quote.
void AppendQuotesReplaced(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out.append(line);
  char* const data = out.data() + start;
  // As in Strs::FindText: a quote is a character of its own when the run of
  // lead-range bytes before it, back to a known boundary, has even length.
  std::size_t known = 0;
  for (std::size_t pos = 0; pos < line.size();) {
    auto* const hit = static_cast<char*>(std::memchr(data + pos, '"', line.size() - pos));
    if (hit == nullptr) break;
    const std::size_t j = static_cast<std::size_t>(hit - data);
    std::size_t run = j;
    while (run > known && Strs::IsLeadByte(static_cast<unsigned char>(data[run - 1]))) --run;
    if ((j - run) % 2 == 0) *hit = '\'';
    known = j + 1;  // behind a quote or behind a second byte, a character starts
    pos = j + 1;
  }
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
    : std::runtime_error("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")"),
      index_(index) {}

void RewriteLine(std::string_view line, std::string& out) {
  const std::size_t start = out.size();
  const std::size_t opener = Strs::FindText(line, kOpener);
  if (opener == std::string_view::npos) {
    out.append(line);
  } else {
    // The text before the first opener holds none.
    out.append(line, 0, opener);
    Strs::AppendReplaced(out, line.substr(opener), kOpener, kNewOpener);
    // `start` is a character boundary, so the rewritten line can be searched
    // on its own.
    const std::size_t p = FindMovedArgument(std::string_view(out).substr(start), opener);
    if (p != std::string_view::npos) MoveArgument(out, start, p);
  }
  // "D:" is as long as "E:", so the replacement can be made in place.
  std::string_view rewritten(out.data() + start, out.size() - start);
  if (rewritten.starts_with("E:")) {
    // One walk over the characters, the line may be nothing but "E:".
    char* const data = out.data() + start;
    const std::size_t size = rewritten.size();
    for (std::size_t i = 0; i + 1 < size;) {
      if (data[i] == 'E' && data[i + 1] == ':') {
        data[i] = 'D';
        i += 2;
      } else {
        i += Strs::IsLeadByte(static_cast<unsigned char>(data[i])) ? 2 : 1;
      }
    }
  }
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
void LineConverter::SendFront(std::size_t keep) {
  if (last_.size() <= part_size_ || !sink_.TakesParts()) return;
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
  const ArgumentEnds ends = p == std::string_view::npos ? ArgumentEnds{} : FindArgumentEnds(line, p);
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

std::size_t LineConverter::AddText(std::string_view& text, std::size_t max_lines) {
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  PlainRuns runs(begin, end);
  const char* at = begin;
  std::size_t lines = 0;
  while (at != end && lines < max_lines) {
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
    Add(std::string_view(at, static_cast<std::size_t>(stop - at)));
    ++lines;
    at = stop;
    if (at != end) {
      ++at;
      if (*stop == '\r' && at != end && *at == '\n') ++at;
    }
  }
  text.remove_prefix(static_cast<std::size_t>(at - begin));
  return lines;
}

// [begin, end): `lines` whole lines that no rule changes, each ending in CR
// LF. The line before them is finished; the last of them stays the last
// target line when a block may still join onto it.
void LineConverter::AddPlain(const char* begin, const char* end, std::size_t lines, bool may_join) {
  StartTargetLine();
  index_ += lines;
  const char* last = end;
  if (may_join) {
    last = end - 2;  // its CR LF
    while (last != begin && last[-1] != '\n') --last;
  }
  if (last != begin) sink_.Lines(std::string_view(begin, static_cast<std::size_t>(last - begin)));
  if (may_join) {
    std::string_view line(last, static_cast<std::size_t>(end - 2 - last));
    if (line.size() > part_size_ && sink_.TakesParts()) {
      sink_.Part(line.substr(0, line.size() - 1));
      line.remove_prefix(line.size() - 1);
    }
    last_.assign(line);
  }
  last_written_ = !may_join;
}

void LineConverter::Add(std::string_view line) {
  const bool first = index_++ == 0;
  if (line == kMarker) {
    in_block_ = !in_block_;
    if (in_block_) {
      if (first) return;
      NeedLastLine();
      if (!last_.empty() && last_.back() == '"') {
        last_.pop_back();
        held_quote_ = true;
      }
      last_ += '|';
    } else {
      NeedLastLine();
      if (last_.ends_with(kEscapedBreak)) last_.resize(last_.size() - kEscapedBreak.size());
      if (held_quote_) {
        last_ += '"';
        held_quote_ = false;
      }
    }
    return;
  }
  if (in_block_) {
    NeedLastLine();
    AppendQuotesReplaced(last_, line);
    last_ += kEscapedBreak;
    // The block's end takes "\n" off, and a block after it looks at the
    // byte before.
    SendFront(kEscapedBreak.size() + 1);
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
       (p = static_cast<const char*>(std::memchr(p, '%', static_cast<std::size_t>(at - p)))) != nullptr;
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
