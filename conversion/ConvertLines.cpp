#include "ConvertLines.h"

#include <string>

#include "Strs.h"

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
std::size_t FindMovedArgument(std::string_view line, std::size_t from) {
  bool inside = false;
  long depth = 0;
  for (std::size_t i = from; i < line.size();) {
    const char c = line[i];
    if (Strs::IsLeadByte(static_cast<unsigned char>(c))) {
      i += 2;
      continue;
    }
    if (c == '&' && line.substr(i, kOpener.size()) == kOpener) {
      inside = true;
      depth = 0;
      i += kOpener.size();
      continue;
    }
    if (inside) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        inside = --depth >= 0;
      } else if (c == '$') {
        return i;
      }
    }
    ++i;
  }
  return std::string_view::npos;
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

}  // namespace

ListIndexError::ListIndexError(int index)
    : std::runtime_error("リストのインデックスが範囲を超えています (" + std::to_string(index) + ")"),
      index_(index) {}

void RewriteLine(std::string_view line, std::string& out) {
  const std::size_t start = out.size();
  const std::size_t opener = Strs::FindText(line, kOpener);
  if (opener == std::string_view::npos) {
    out.append(line);
  } else {
    Strs::AppendReplaced(out, line, kOpener, kNewOpener);
    // `start` is a character boundary, so the rewritten line can be searched
    // on its own.
    const std::size_t p = FindMovedArgument(std::string_view(out).substr(start), opener);
    if (p != std::string_view::npos) MoveArgument(out, start, p);
  }
  // "D:" is as long as "E:", so the replacement can be made in place.
  std::string_view rewritten(out.data() + start, out.size() - start);
  if (rewritten.starts_with("E:")) {
    for (std::size_t at = 0; (at = Strs::FindText(rewritten, "E:", at)) != std::string_view::npos;
         at += 2) {
      out[start + at] = 'D';
    }
  }
}

std::string RewriteLine(std::string_view line) {
  std::string out;
  RewriteLine(line, out);
  return out;
}

LineConverter::LineConverter(std::string_view header_name, TargetSink& sink)
    : sink_(sink), header_name_(header_name) {}

void LineConverter::NeedLastLine() const {
  if (!has_last_) throw ListIndexError(-1);
}

void LineConverter::StartTargetLine() {
  if (has_last_) {
    sink_.Line(last_);
    last_.clear();
  }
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
    Strs::AppendReplaced(last_, line, "\"", "'");
    last_ += kEscapedBreak;
    return;
  }
  const bool first_target_line = !has_last_;
  StartTargetLine();
  RewriteLine(line, last_);
  has_last_ = true;
  // Nothing done to this line later can change its first byte.
  if (first_target_line && !last_.starts_with('=')) {
    std::string header(kHeaderPrefix);
    header += header_name_;
    sink_.Line(header);
  }
}

void LineConverter::Finish() {
  if (in_block_ && has_last_) Add(kMarker);
  if (has_last_) {
    sink_.Line(last_);
    last_.clear();
    has_last_ = false;
  }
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
