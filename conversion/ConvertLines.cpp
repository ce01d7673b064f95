#include "ConvertLines.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "ByteScan.h"
#include "LineRules.h"
#include "Messages.h"
#include "PartWriter.h"
#include "PlainRuns.h"
#include "ShiftJis.h"

namespace conversion {

namespace {

constexpr std::string_view kMarker = "%";
constexpr std::string_view kEscapedBreak = "\\n";
constexpr std::string_view kHeaderPrefix = "=?/?/? ";
constexpr std::string_view kLineEnd = "\r\n";
// AddText hands its finished lines to the sink in pieces of about this size;
// runs of lines this long or longer go to it as they are.
constexpr std::size_t kPendingSize = 1 << 16;
constexpr std::size_t kCopiedRun = 1 << 10;
// Block lines AddText joins at a time.
constexpr std::size_t kBlockRun = 64;

// `line` appended to `out` with its double quotes turned into single ones.
void AppendQuotesReplaced(std::string& out, std::string_view line) {
  const std::size_t start = out.size();
  out.append(line);
  ReplaceQuotes(out.data() + start, line.size());
}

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
    : std::runtime_error(messages::ListIndexOutOfRange(index)), index_(index) {}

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
          AddPlain(at, run_end, n, run_end == end || ByteScan::IsMarkerLine(run_end, end));
          at = run_end;
          lines += n;
          continue;
        }
      }
      const char* const stop = ByteScan::FindLineBreak(at, end);
      const auto size = static_cast<std::size_t>(stop - at);
      // Lines that end in CR LF behind a target line are handled here, the
      // rest as Add handles them.
      if (has_last_ && end - stop >= 2 && stop[0] == '\r' && stop[1] == '\n') {
        const char* const next = stop + 2;
        if (ByteScan::IsMarkerLine(at, end)) {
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
          if (next == end || ByteScan::IsMarkerLine(next, end)) {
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
      at = ByteScan::NextLineStart(stop, end);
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
    stop = ByteScan::FindLineBreak(next, end);
    if (end - stop < 2 || stop[0] != '\r' || stop[1] != '\n') break;
    if (ByteScan::IsMarkerLine(next, end)) break;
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
  if (line.size() > part_size_ && sink_.TakesParts() && !TakesERule(line) &&
      ShiftJis::FindText(line, kOpener) == std::string_view::npos) {
    // A long line that no rule changes goes out as it is, without a copy.
    if (header) SendHeader();
    sink_.Part(line.substr(0, line.size() - 1));
    last_.assign(1, line.back());
    return;
  }
  if (line.size() > part_size_ && sink_.TakesParts()) {
    // The rewrite keeps the first byte: "&f(" and "E:" begin with neither "=".
    if (header) SendHeader();
    RewriteInParts(line, sink_, part_size_, last_);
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
  std::size_t split = std::string_view::npos;
  SplitPoints(text, std::span(&from, 1), std::span(&split, 1));
  return split;
}

void LineConverter::SplitPoints(std::string_view text, std::span<const std::size_t> from,
                                std::span<std::size_t> out) const {
  std::fill(out.begin(), out.end(), std::string_view::npos);
  // Early in the pass the first line may still be missing or be a marker.
  if (!has_last_ || index_ == 0) return;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  auto next_line = [&](const char* p) {
    return ByteScan::NextLineStart(ByteScan::FindLineBreak(p, end), end);
  };
  auto is_marker = [&](const char* p) { return ByteScan::IsMarkerLine(p, end); };
  // Whether a block is open at `scanned`: every marker in front flips it.
  bool in_block = in_block_;
  const char* scanned = begin;
  const char* last_cut = nullptr;
  for (std::size_t k = 0; k < from.size() && k < out.size(); ++k) {
    const char* at = begin + std::min(from[k], text.size());
    if (last_cut != nullptr && at <= last_cut) continue;  // the split before is the first here
    // To a line start: behind a break, not between the CR and LF of one.
    if (at != begin && !(at[-1] == '\n' || (at[-1] == '\r' && (at == end || *at != '\n')))) {
      at = next_line(at);
    }
    // "%" is never the second byte of a character, nor is a break.
    for (const char* p = scanned;
         (p = static_cast<const char*>(std::memchr(p, '%', static_cast<std::size_t>(at - p)))) !=
         nullptr;
         ++p) {
      if ((p == begin || ByteScan::IsLineBreak(p[-1])) && is_marker(p)) in_block = !in_block;
    }
    while (at != end && (in_block || is_marker(at))) {
      if (is_marker(at)) in_block = !in_block;
      at = next_line(at);
    }
    if (at == end) return;
    out[k] = static_cast<std::size_t>(at - begin);
    scanned = last_cut = at;
  }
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

}  // namespace conversion
