#include "PlainRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace conversion {

namespace {

using ByteScan::kWindow;

// The bytes that decide whether a line needs the rules, as needles of
// ByteScan::Match. A "%" or an "E" changes a line when it begins with it.
enum Trigger { kLf, kCr, kAmpersand, kPercent, kE };
constexpr ByteScan::Needles kTriggers = {{'\n', '\r', '&', '%', 'E'}};

// Without a popcount instruction in the baseline, std::popcount becomes a
// library call; this is a handful of instructions.
int PopCount(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

const char* LineStart(const char* begin, const char* end) {
  const char* const lf = ByteScan::FindLast(begin, end, '\n');
  return lf == nullptr ? begin : lf + 1;
}

const char* PlainRuns::Run(const char* from, std::size_t max_lines, std::size_t& lines) {
  lines = 0;
  if (*from == '%' || *from == 'E') return from;  // a line start that no LF marks
  std::size_t at = static_cast<std::size_t>(from - begin_);
  const char* run_end = from;
  std::uint64_t keep = ~std::uint64_t{0} << (at % kWindow);
  for (std::size_t w = at / kWindow;; ++w, keep = ~std::uint64_t{0}) {
    // A run may end in the window before the loaded ones.
    if (w < loaded_ || w >= loaded_end_) {
      if (w * kWindow >= Size()) return run_end;
      Load(w);
    }
    const std::uint64_t bad = bad_[w - loaded_] & keep;
    std::uint64_t lfs = lf_[w - loaded_] & keep;
    if (bad != 0) lfs &= (bad & -bad) - 1;  // the LFs before the first line to look at
    const char* const base = begin_ + w * kWindow;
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

// Masks for the windows from w on.
void PlainRuns::Load(std::size_t w) {
  const std::size_t size = Size();
  const std::size_t full = size / kWindow;
  std::size_t count = std::min(kWindows, (size + kWindow - 1) / kWindow - w);
  ByteScan::Masks windows[kWindows];
  const std::size_t whole = std::min(count, full > w ? full - w : 0);
  ByteScan::Match(begin_ + w * kWindow, whole, kTriggers, windows);
  if (whole < count) {
    // The last, partial window, padded with bytes that mean nothing.
    char padded[kWindow] = {};
    const std::size_t offset = (w + whole) * kWindow;
    std::memcpy(padded, begin_ + offset, size - offset);
    ByteScan::Match(padded, 1, kTriggers, windows + whole);
  }
  // Carries from the window before, when there is one.
  std::uint64_t lf_before = 0, cr_before = 0;
  if (w > 0) {
    lf_before = begin_[w * kWindow - 1] == '\n';
    cr_before = begin_[w * kWindow - 1] == '\r';
  }
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t lf = windows[i].bits[kLf];
    const std::uint64_t cr = windows[i].bits[kCr];
    const std::size_t next = (w + i + 1) * kWindow;
    const std::uint64_t lf_after = next < size && begin_[next] == '\n';
    const std::uint64_t starts = lf << 1 | lf_before;
    const std::uint64_t cr_lf = cr & (lf >> 1 | lf_after << 63);
    const std::uint64_t lf_after_cr = lf & (cr << 1 | cr_before);
    const std::uint64_t rule_start = windows[i].bits[kPercent] | windows[i].bits[kE];
    bad_[i] =
        windows[i].bits[kAmpersand] | (rule_start & starts) | (cr & ~cr_lf) | (lf & ~lf_after_cr);
    lf_[i] = lf;
    lf_before = lf >> 63;
    cr_before = cr >> 63;
  }
  loaded_ = w;
  loaded_end_ = w + count;
}

}  // namespace conversion
