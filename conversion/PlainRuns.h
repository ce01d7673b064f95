// The fast scan for lines that need nothing: runs of whole lines that no
// rule changes are found with vector compares a few kilobytes at a time, so
// the converter copies them as they are without looking at each line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ByteScan.h"

namespace conversion {

// The start of the line that ends at `end`, no earlier than `begin`.
const char* LineStart(const char* begin, const char* end);

// Finds runs of lines that no rule changes in a text of whole lines: a bit
// for every byte that makes its line one to look at (an "&", a "%" or "E" in
// front, a break other than CR LF), and a bit for every LF.
class PlainRuns {
 public:
  PlainRuns(const char* begin, const char* end) : begin_(begin), end_(end) {}

  // The end of the longest run of whole lines from `from` (a line start) in
  // which no line needs looking at, at most `max_lines` of them; `lines` is
  // set to their number. Returns `from` when the first line needs looking at.
  const char* Run(const char* from, std::size_t max_lines, std::size_t& lines);

 private:
  static constexpr std::size_t kWindows = 64;

  std::size_t Size() const { return static_cast<std::size_t>(end_ - begin_); }
  void Load(std::size_t w);

  const char* begin_;
  const char* end_;
  std::size_t loaded_ = 0;
  std::size_t loaded_end_ = 0;
  std::uint64_t bad_[kWindows];
  std::uint64_t lf_[kWindows];
};

}  // namespace conversion
