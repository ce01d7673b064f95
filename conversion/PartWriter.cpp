#include "PartWriter.h"

#include <algorithm>

#include "LineRules.h"
#include "ShiftJis.h"

namespace conversion {

PartWriter::PartWriter(TargetSink& sink, std::size_t part_size, bool e_rule)
    : sink_(sink), part_size_(std::max<std::size_t>(part_size, 1)), e_rule_(e_rule) {}

void PartWriter::Replaced(std::string_view text) {
  std::size_t rest = 0;
  for (std::size_t at; (at = ShiftJis::FindText(text, kOpener, rest)) != std::string_view::npos;) {
    Put(text.substr(rest, at - rest));
    Put(kNewOpener);
    rest = at + kOpener.size();
  }
  Put(text.substr(rest));
}

void PartWriter::Finish(std::string& last) {
  Send();
  last.assign(buffer_);
}

// The "E:" rule runs over the buffer just before it goes out: an "E" that
// waits for its ":" is the last byte, which stays. Only that rule needs to
// know where characters start.
void PartWriter::Send() {
  if (buffer_.size() <= 1) return;
  const std::size_t keep = buffer_.size() - 1;
  bool kept_starts = true;
  if (e_rule_) {
    ReplaceEColons(buffer_.data(), buffer_.size(), known_);
    kept_starts = ShiftJis::StartsCharacter(buffer_.data(), known_, keep);
  }
  sink_.Part(std::string_view(buffer_).substr(0, keep));
  buffer_.erase(0, keep);
  // Behind a second byte, a character starts.
  known_ = kept_starts ? 0 : 1;
}

// The "$" and the ends of its argument are found in the source line: the
// replacement of openers adds only "1," behind each "(", which is nothing to
// either search.
void RewriteInParts(std::string_view line, TargetSink& sink, std::size_t part_size,
                    std::string& last) {
  PartWriter out(sink, part_size, TakesERule(line));
  const std::size_t opener = ShiftJis::FindText(line, kOpener);
  const ArgumentMove move =
      opener == std::string_view::npos ? ArgumentMove{} : FindArgumentMove(line, opener);
  ForEachRewrittenPiece(line, move, [&out](std::string_view piece, bool source) {
    if (source) {
      out.Replaced(piece);
    } else {
      out.Put(piece);
    }
  });
  out.Finish(last);
}

}  // namespace conversion
