// The converter: source lines of a calendar file in, target lines out, with
// the blocks, the header, and a text converted in two halves at once. The
// rules of one line are LineRules'; long lines go out through PartWriter;
// runs of lines that need nothing are found by PlainRuns.
//
// Outside blocks every "&f(" call gains the first argument "1" and the first
// "$" argument standing inside a call moves behind three empty arguments at
// the end of that call; a line that begins with "E:" has every "E:" turned
// into "D:". The lines of a block (between two lines "%") are joined onto the
// last target line behind "|", with the escape "\n" between them and double
// quotes turned into single ones. A header line "=?/?/? NAME" goes in front
// unless the first target line begins with "=".
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "TargetSink.h"

namespace conversion {

// A block line or closing marker with no target line to join: the list index
// error of the string list, for index -1.
class ListIndexError : public std::runtime_error {
 public:
  explicit ListIndexError(int index);
  int index() const { return index_; }

 private:
  int index_;
};

// The pass as a stream: a target line is handed on as soon as no later
// source line can change it, so a large file never needs all its target
// lines in memory at once.
class LineConverter {
 public:
  // `header_name` is the source's base name in code page 932. A last
  // target line longer than `part_size` goes out in parts to a sink that
  // takes them.
  LineConverter(std::string_view header_name, TargetSink& sink, std::size_t part_size = 1 << 16);

  // Handles the next source line. Throws ListIndexError.
  void Add(std::string_view line);

  // Handles up to `max_lines` (at least one) source lines from the front of
  // `text` and removes them from it; returns how many. `text` holds whole
  // lines, the last of which may lack its break (at the end of the file).
  // The same as Add for each line, but runs of lines that no rule changes
  // (CR LF at their end, no "&", no "%" or "E" in front, outside blocks) go
  // to the sink as they are, without looking at each line on its own.
  // Throws ListIndexError.
  std::size_t AddText(std::string_view& text, std::size_t max_lines);

  // Ends the pass. A block still open is closed as a closing marker would
  // close it, so its held double quote is not lost.
  void Finish();

  // Converting one text in two pieces at the same time. SplitPoint gives the
  // first line start at or behind `from` in `text` (whole lines, as for
  // AddText) where this converter, once it has taken the lines in front,
  // stands outside blocks with a last target line, and which starts no
  // marker: no line from there on can change a target line made before it.
  // npos when there is none, or the pass is too young to split.
  std::size_t SplitPoint(std::string_view text, std::size_t from) const;

  // SplitPoint for each of `from` (ascending) in one walk over `text`:
  // out[k] is the split point at or behind from[k], npos when there is none
  // or when it is the one out[k - 1] gave.
  void SplitPoints(std::string_view text, std::span<const std::size_t> from,
                   std::span<std::size_t> out) const;

  // A converter for the lines behind a split point, while the lines in front
  // go to another one.
  struct Continuing {};
  LineConverter(Continuing, TargetSink& sink, std::size_t part_size = 1 << 16);

  // After this converter took the lines in front of a split point and `rest`
  // those behind it: sends this converter's last line, then `rest_lines`
  // (the whole target lines rest gave its sink, CR LF behind each), and goes
  // on where `rest` stopped.
  void Join(LineConverter& rest, std::string_view rest_lines);

 private:
  void StartTargetLine();
  void EndLastLine();
  void FlushPending();
  char* PendingSpace(std::size_t bytes);
  void AppendPending(const char* bytes, std::size_t size);
  void OpenBlock();
  void CloseBlock();
  const char* AddBlockLines(const char* at, const char* stop, const char* end,
                            std::size_t max_lines, std::size_t& lines);
  void NeedLastLine() const;
  void AddPlain(const char* begin, const char* end, std::size_t lines, bool may_join);
  void SendFront();
  void SendHeader();
  void JoinBlockLine(std::string_view line);

  TargetSink& sink_;
  std::size_t part_size_;
  std::string header_name_;
  std::string last_;  // the last target line: blocks may still join onto it
  // Within AddText, finished target lines, each followed by CR LF, that the
  // sink has not had yet: one call hands it many. Lines are written into it
  // in place, without a string's checks for each piece.
  std::unique_ptr<char[]> pending_;
  std::size_t pending_size_ = 0;
  std::size_t pending_capacity_ = 0;
  bool has_last_ = false;
  bool last_written_ = false;  // the last target line went out already (no block can follow)
  std::size_t index_ = 0;
  bool in_block_ = false;
  bool held_quote_ = false;
};

}  // namespace conversion
