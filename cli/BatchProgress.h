// The command line's progress line on a terminal: for a file named alone
// its name and percentage, for a batch the files done of all and the file
// that last moved on. Shown from about half a second on, so quick runs
// never draw it (RPK2KVD_PROGRESS_AFTER_MS, when set, is that wait, so a
// test can see the line however fast the run); cleared before any other
// text is written.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string_view>

namespace cli {

class BatchProgress {
 public:
  // `terminal`: standard error is one (else nothing is ever drawn).
  BatchProgress(std::FILE* err, bool terminal, bool batch, std::size_t all);
  ~BatchProgress() { Clear(); }
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  // `file` (as shown) is at `percent`; `done` files have been reported.
  void Moved(std::size_t done, std::string_view file, int percent);
  // Takes the line away, if drawn.
  void Clear();
  bool Drawn() const { return drawn_; }

 private:
  using Clock = std::chrono::steady_clock;
  std::FILE* err_;
  bool terminal_;
  bool batch_;
  std::size_t all_;
  Clock::time_point start_;
  Clock::duration wait_;
  Clock::time_point drawn_at_{};
  int percent_ = -1;
  bool drawn_ = false;
};

// The terminal's code that clears the line the cursor is on.
inline constexpr char kClearLine[] = "\r\x1b[K";

}  // namespace cli
