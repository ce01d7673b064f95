/*
 * Draws the progress line by starting each text with a carriage return, so it overwrites the last
 * one in place; drawn_ records whether a line stands there, which both paces the redraws and tells
 * Clear whether there is anything to erase.
 */
#include "BatchProgress.h"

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

}  // namespace

BatchProgress::BatchProgress(std::FILE* err, bool terminal, bool batch, std::size_t all)
    : err_(err), terminal_(terminal), batch_(batch), all_(all), start_(Clock::now()) {}

void BatchProgress::Moved(std::size_t done, std::string_view file, int percent) {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (now - start_ < std::chrono::milliseconds(500)) return;
  if (batch_) {
    // At most ten times a second.
    if (drawn_ && now - drawn_at_ < std::chrono::milliseconds(100)) return;
    WriteText(err_, "\r" + texts::Progress(done, all_, OneLine(file), Percent(percent)) + "\x1b[K");
  } else {
    // Only when the percentage changes.
    if (drawn_ && percent == percent_) return;
    WriteText(err_, "\r" + OneLine(file) + ": " + Percent(percent));
  }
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
