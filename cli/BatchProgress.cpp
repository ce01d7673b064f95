#include "BatchProgress.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Batch.h"
#include "CliTexts.h"
#include "Console.h"

namespace cli {

namespace {

// Pads to three places, 7 giving "  7%" and 100 giving "100%", so a lone file's line keeps its
// width and needs no erase code.
std::string Percent(int position) {
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", position);
  return percent;
}

std::chrono::milliseconds WaitBeforeDrawing() {
  std::chrono::milliseconds::rep wait = 500;
  if (const char* text = std::getenv("RPK2KVD_PROGRESS_AFTER_MS")) {
    std::from_chars(text, text + std::strlen(text), wait);
  }
  return std::chrono::milliseconds(wait);
}

}  // namespace

BatchProgress::BatchProgress(std::FILE* err, bool terminal, bool batch, std::size_t all)
    : err_(err),
      terminal_(terminal),
      batch_(batch),
      all_(all),
      start_(Clock::now()),
      wait_(WaitBeforeDrawing()) {}

void BatchProgress::Moved(std::size_t done, std::string_view file, int percent) {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (now - start_ < wait_) return;
  // Appended, not concatenated: mingw's GCC 12 warns wrongly of an overlap
  // in the concatenation.
  std::string line = "\r";
  if (batch_) {
    // At most ten times a second.
    if (drawn_ && now - drawn_at_ < std::chrono::milliseconds(100)) return;
    line += texts::Progress(done, all_, OneLine(file), Percent(percent));
    line += "\x1b[K";
  } else {
    // Only when the percentage changes.
    if (drawn_ && percent == percent_) return;
    line += OneLine(file);
    line += ": ";
    line += Percent(percent);
  }
  WriteText(err_, line);
  std::fflush(err_);
  percent_ = percent;
  drawn_ = true;
  drawn_at_ = now;
}

void BatchProgress::Clear() {
  if (!drawn_) return;
  WriteText(err_, kClearLine);
  std::fflush(err_);
  drawn_ = false;
}

}  // namespace cli
