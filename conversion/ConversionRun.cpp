#include "ConversionRun.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ByteScan.h"
#include "ConvertLines.h"
#include "Cp932.h"
#include "FailureText.h"
#include "LongPath.h"
#include "Messages.h"
#include "Paths.h"
#include "RunThreads.h"
#include "SourceEncoding.h"
#include "SourceFile.h"
#include "SystemErrors.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace conversion {

namespace {

namespace fs = std::filesystem;

// The LFs in `text`: a target line holds no LF of its own, so each ends
// one. Found 64 to a word with vector compares: every byte of the result
// passes here, and a byte at a time cost a seventh of a large file's run.
std::size_t CountLineFeeds(std::string_view text) {
  constexpr std::size_t kPiece = 64 * 64;
  std::uint64_t masks[kPiece / 64];
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); at += kPiece) {
    const std::size_t size = std::min(kPiece, text.size() - at);
    ByteScan::Equal(text.data() + at, size, '\n', masks);
    for (std::size_t i = 0; i < (size + 63) / 64; ++i) count += std::popcount(masks[i]);
  }
  return count;
}

// Target lines into a file (or standard output), each followed by CR LF.
class FileSink : public TargetSink {
 public:
  explicit FileSink(TargetFiles::TargetFile& file) : file_(file) {}
  void Line(std::string_view line) override { file_.WriteLine(line); }
  void Lines(std::string_view lines) override { file_.Write(lines); }
  bool TakesParts() const override { return true; }
  void Part(std::string_view front) override { file_.Write(front); }

 private:
  TargetFiles::TargetFile& file_;
};

// The view asked to stop the run.
struct Stopped {};

// A dry run's target: the lines are counted and their bytes dropped. A
// target line holds no LF of its own, so each LF ends one.
class CountingSink : public TargetSink {
 public:
  void Line(std::string_view) override { ++lines; }
  void Lines(std::string_view text) override { lines += CountLineFeeds(text); }
  bool TakesParts() const override { return true; }
  void Part(std::string_view front) override { Lines(front); }
  std::size_t lines = 0;
};

// Whether the bytes that go out are those of an existing file, compared as
// they come, so a file that differs early is read no further.
class SameBytes {
 public:
  explicit SameBytes(const fs::path& file) : in_(file, std::ios::binary), same_(in_.is_open()) {}

  void Compare(std::string_view bytes) {
    while (same_ && !bytes.empty()) {
      const std::size_t size = std::min(bytes.size(), sizeof buffer_);
      in_.read(buffer_, static_cast<std::streamsize>(size));
      if (static_cast<std::size_t>(in_.gcount()) != size ||
          std::memcmp(buffer_, bytes.data(), size) != 0) {
        Differs();
        return;
      }
      bytes.remove_prefix(size);
    }
  }

  // All of the file was compared and matched.
  bool Same() {
    if (same_ && in_.peek() != std::ifstream::traits_type::eof()) Differs();
    return same_;
  }

 private:
  void Differs() {
    same_ = false;
    in_.close();
  }

  std::ifstream in_;
  bool same_;
  char buffer_[1 << 16];
};

// Hands the lines on to `inner`, counts them and, where there is an existing
// target to compare with, compares their bytes with it. A target line holds
// no LF of its own, so each LF ends one.
class ResultSink : public TargetSink {
 public:
  ResultSink(TargetSink& inner, SameBytes* same) : inner_(inner), same_(same) {}
  void Line(std::string_view line) override {
    inner_.Line(line);
    ++lines;
    if (same_ != nullptr) {
      same_->Compare(line);
      same_->Compare(kLineEnd);
    }
  }
  void Lines(std::string_view text) override {
    inner_.Lines(text);
    lines += CountLineFeeds(text);
    if (same_ != nullptr) same_->Compare(text);
  }
  bool TakesParts() const override { return inner_.TakesParts(); }
  void Part(std::string_view front) override {
    inner_.Part(front);
    lines += CountLineFeeds(front);
    if (same_ != nullptr) same_->Compare(front);
  }
  std::size_t lines = 0;

 private:
  TargetSink& inner_;
  SameBytes* same_;
};

std::string ChangedMessage(const fs::path& source) {
  return messages::Changed(TextLines::FullPathText(source));
}

std::string NotRegularMessage(const fs::path& source) {
  return messages::NotRegular(TextLines::FullPathText(source));
}

std::string SameFileMessage(const fs::path& target) {
  return messages::SameFile(TextLines::FullPathText(target));
}

// The first line index after `index` whose position differs from its own.
std::size_t NextPositionChange(std::size_t index, std::size_t count) {
  const int position = ProgressPosition(index, count);
  // Position p + 1 starts near (p + 0.5) * count / 100; step from a little
  // before that to where the rounding really changes.
  std::size_t next =
      static_cast<std::size_t>((position + 0.5) * static_cast<double>(count) / 100.0);
  next = next > index + 1 ? next - 1 : index + 1;
  while (next < count && ProgressPosition(next, count) == position) ++next;
  return next;
}

// Nothing under the path (ENOENT, ENOTDIR) or a folder counts as missing, as
// it always has; anything else that exists (a pipe, a device) is no file to
// convert.
bool IsMissing(const fs::file_status& status) {
  return !fs::exists(status) || fs::is_directory(status);
}

// The source itself under another name (or the same one): replacing the
// target would destroy the source.
bool IsSameFile(const fs::path& source, const fs::path& target) {
  return LongPath::SameFile(source, target);
}

// Whole target lines in memory, CR LF behind each, for the back half of a
// block; the memory is kept from one block to the next.
class MemorySink : public TargetSink {
 public:
  void Line(std::string_view line) override {
    bytes.append(line);
    bytes.append(kLineEnd);
  }
  void Lines(std::string_view lines) override { bytes.append(lines); }
  std::string bytes;
};

// The reader's block, and the blocks cut in two: smaller ones are converted
// on one thread (handing half over would cost more than it saves), and so
// are larger ones, grown for a long line: the back half's lines would be
// held in memory beside it.
constexpr std::size_t kBlockSize = std::size_t{1} << 20;
constexpr std::size_t kSplitBlock = std::size_t{1} << 18;
// A block is cut at a multiple of a 64th of it, the nearest line start on.
constexpr std::size_t kShares = 64;

// Lines of `text` to `converter`, at most `limit` of them; returns how many
// and leaves what was not taken in `text`.
std::size_t AddUpTo(LineConverter& converter, std::string_view& text, std::size_t limit) {
  std::size_t lines = 0;
  while (!text.empty() && lines < limit) lines += converter.AddText(text, limit - lines);
  return lines;
}

// Helper threads beyond the first convert further parts of a block: the
// rules are most of a large file's run. A few, since the machine may be
// shared and each part costs a hand-over.
constexpr std::size_t kMaxHelpers = 3;
// Sources from this size on are written on a thread of their own; for a
// smaller one the thread would save next to nothing.
constexpr std::uint64_t kWritingThreadFrom = std::uint64_t{16} << 20;

// The lines of `text` (a block of `reader`) in front of cuts[0] go to
// `converter` here, which then reads the next block ahead; those from
// each cut on to the next go to other converters on helpers[k], at the same
// time, into back_sinks[k]; returns how many lines there were. Of a file with
// more lines than the `limit` still counted, only those go out, as one
// thread would send them, and the count returned is one more. `waited`
// tells whether this thread had to wait for a helper.
std::size_t AddParts(LineConverter& converter, std::string_view text,
                     std::span<const std::size_t> cuts, std::size_t limit,
                     TextLines::LineReader& reader, std::span<Helper* const> helpers,
                     std::span<MemorySink> back_sinks, WritingThread& writing, bool& waited) {
  std::optional<LineConverter> rests[kMaxHelpers];
  std::size_t back_lines[kMaxHelpers] = {};
  std::size_t started = 0;
  auto wait_all = [&] {
    bool any = false;
    std::exception_ptr failure;
    for (std::size_t k = 0; k < started; ++k) {
      try {
        any = helpers[k]->Wait() || any;
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
    }
    started = 0;
    if (failure) std::rethrow_exception(failure);
    return any;
  };
  std::string_view front = text.substr(0, cuts[0]);
  std::size_t front_lines = 0;
  try {
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      back_sinks[k].bytes.clear();
      rests[k].emplace(LineConverter::Continuing{}, back_sinks[k]);
      const std::size_t part_end = k + 1 < cuts.size() ? cuts[k + 1] : text.size();
      helpers[k]->Start([&, k, part_end] {
        std::string_view lines = text.substr(cuts[k], part_end - cuts[k]);
        back_lines[k] = AddUpTo(*rests[k], lines, SIZE_MAX);
      });
      ++started;
    }
    front_lines = AddUpTo(converter, front, limit);
    reader.ReadAhead();
  } catch (...) {
    try {
      wait_all();  // the jobs may still use what the caller is about to free
    } catch (...) {
    }
    throw;
  }
  waited = wait_all();
  std::size_t lines = front_lines;
  for (std::size_t k = 0; k < cuts.size(); ++k) lines += back_lines[k];
  if (front.empty() && lines <= limit) {
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      // Behind the last line before the part, which the join sends first.
      converter.Join(*rests[k], {});
      writing.TakeLines(back_sinks[k].bytes);
    }
    return lines;
  }
  // The file grew since it was counted: the other parts' lines are dropped
  // and those left to the count converted here.
  if (front.empty()) {
    std::string_view rest = text.substr(cuts[0]);
    AddUpTo(converter, rest, limit - front_lines);
  }
  return limit + 1;
}

// Runs the pass over the file's lines, telling the view whenever the
// position changes. The file is read twice, block by block: once to count
// its lines for the progress display, once to convert them. Where there are
// more processors, a large block is cut into up to four parts, each at a
// line from which on no rule looks back, and the parts are converted at
// once; the result is written on a thread of its own meanwhile.
// A source found to be in another encoding than Shift-JIS.
struct WrongEncoding {
  Encoding found;
};

void ConvertFile(const fs::path& source, TargetSink& sink, RunView& view, bool detect,
                 bool to_file) {
  static const std::size_t processors = std::thread::hardware_concurrency();
  static const std::size_t most_helpers =
      std::min(kMaxHelpers, processors > 1 ? processors - 1 : 0);
  // Started when there is work for them. Where the system has no thread to
  // spare, this one does all the work.
  std::vector<std::unique_ptr<Helper>> helpers;
  Helper* helper_list[kMaxHelpers] = {};
  bool no_more_helpers = false;
  // Up to `wanted` helpers; returns how many there are.
  auto started_helpers = [&](std::size_t wanted) {
    while (helpers.size() < wanted && !no_more_helpers) {
      try {
        helpers.push_back(std::make_unique<Helper>());
        helper_list[helpers.size() - 1] = helpers.back().get();
      } catch (const std::system_error&) {
        no_more_helpers = true;
      }
    }
    return std::min(wanted, helpers.size());
  };
  // A change that keeps the line count shows in the file's stamp: taken
  // before the first read and compared after the last.
  TextLines::LineReader reader(source, kBlockSize);
  const TextLines::SourceFile::Stamp before = reader.OpenedStamp();
  Utf8Watch utf8;
  if (detect) {
    // Before the NUL rule: UTF-16 is full of NUL bytes.
    char head[3];
    const std::size_t got = reader.ReadHead(head, sizeof head);
    const Encoding marked = EncodingFromMark(std::string_view(head, got));
    if (marked != Encoding::kShiftJis) throw WrongEncoding{marked};
  }
  const std::size_t count =
      reader.CountLines([&](const std::function<void()>& front, const std::function<void()>& back) {
        if (started_helpers(std::min<std::size_t>(most_helpers, 1)) > 0) {
          helpers[0]->Both(front, back);
        } else {
          front();
          back();
        }
      });
  WritingThread writing(sink);
  LineConverter converter(HeaderName(source), writing);
  // This thread also reads ahead and hands the result over: its share of a
  // block moves until it neither waits long for the helpers nor keeps them
  // waiting.
  std::size_t front_share = kShares / 2;
  MemorySink back_sinks[kMaxHelpers];
  std::size_t index = 0;  // lines handled so far
  // The position changes at most 101 times: the lines in between go to the
  // converter in one piece, and the view hears only of the changes.
  std::size_t next_change = 0;
  auto tell_changes = [&] {
    for (const std::size_t end = std::min(index, count); next_change < end;) {
      view.SetProgress(ProgressPosition(next_change, count));
      if (view.StopRequested()) throw Stopped{};
      next_change = NextPositionChange(next_change, count);
    }
    if (index > count) throw TextLines::ReadError(ChangedMessage(source));
  };
  reader.ForEachBlock([&](std::string_view text) {
    if (detect) utf8.Feed(text);
    const std::size_t parts =
        text.size() >= kSplitBlock && text.size() <= kBlockSize ? started_helpers(most_helpers) : 0;
    // The front's share for this thread, the rest in equal parts.
    std::size_t from[kMaxHelpers];
    const std::size_t front_end = text.size() / kShares * front_share;
    for (std::size_t k = 0; k < parts; ++k)
      from[k] = front_end + (text.size() - front_end) / parts * k;
    std::size_t found[kMaxHelpers];
    converter.SplitPoints(text, std::span(from, parts), std::span(found, parts));
    std::size_t cuts[kMaxHelpers];
    std::size_t cut_count = 0;
    for (std::size_t k = 0; k < parts; ++k) {
      if (found[k] != std::string_view::npos) cuts[cut_count++] = found[k];
    }
    if (cut_count > 0) {
      if (!writing.Started() && to_file && before.size >= kWritingThreadFrom) {
        try {
          writing.Start();
        } catch (const std::system_error&) {
          // No thread to spare: this one writes.
        }
      }
      bool waited = false;
      index += AddParts(converter, text, std::span(cuts, cut_count), count - index, reader,
                        std::span(helper_list, cut_count), std::span(back_sinks, cut_count),
                        writing, waited);
      if (waited && front_share < kShares - 1) ++front_share;
      if (!waited && front_share > 1) --front_share;
      tell_changes();
      return;
    }
    while (!text.empty()) {
      if (index == count) throw TextLines::ReadError(ChangedMessage(source));
      const std::size_t upto = std::min(next_change, count - 1);
      index += converter.AddText(text, upto - index + 1);
      tell_changes();
    }
  });
  if (index != count || reader.Stamped() != before) {
    throw TextLines::ReadError(ChangedMessage(source));
  }
  // Nothing is committed before this returns, so refusing at the end still
  // writes nothing.
  if (detect && utf8.IsUtf8()) throw WrongEncoding{Encoding::kUtf8};
  converter.Finish();
  writing.Finish();
}

// The line (1-based) of `text` on which the byte at `offset` stands.
std::size_t LineAt(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const bool at_line_start = before.empty() || before.back() == '\n' || before.back() == '\r';
  return TextLines::CountLines(before) + (at_line_start ? 1 : 0);
}

// The source in UTF-8 or UTF-16, as the user asked: read whole, turned into
// code page 932 with every character kept, then converted as any source.
void ConvertDecoded(const fs::path& source, InputEncoding encoding, TargetSink& sink,
                    RunView& view) {
  TextLines::SourceFile file(source);
  const TextLines::SourceFile::Stamp before = file.Stamped();
  std::string raw(static_cast<std::size_t>(file.Size()), '\0');
  std::size_t got = 0;
  for (std::size_t n;
       got < raw.size() && (n = file.ReadAt(got, raw.data() + got, raw.size() - got)) > 0;) {
    got += n;
  }
  raw.resize(got);
  if (file.Stamped() != before) throw TextLines::ReadError(ChangedMessage(source));
  const std::string path_text = TextLines::FullPathText(source);
  std::string_view bytes = raw;
  const Encoding marked = EncodingFromMark(bytes);
  std::string utf8;
  std::size_t bad = 0;
  if (encoding == InputEncoding::kUtf16) {
    if (marked == Encoding::kUtf16LE || marked == Encoding::kUtf16BE) bytes.remove_prefix(2);
    auto decoded = Utf16ToUtf8(bytes, marked == Encoding::kUtf16BE, bad);
    if (!decoded) {
      std::size_t ignored = 0;
      const auto front = Utf16ToUtf8(bytes.substr(0, bad), marked == Encoding::kUtf16BE, ignored);
      throw TextLines::ReadError(messages::NotInEncoding(
          path_text, LineAt(front.value_or(""), front.value_or("").size()), "UTF-16"));
    }
    utf8 = std::move(*decoded);
  } else {
    if (marked == Encoding::kUtf8) bytes.remove_prefix(3);
    if (!IsValidUtf8(bytes, bad)) {
      throw TextLines::ReadError(messages::NotInEncoding(path_text, LineAt(bytes, bad), "UTF-8"));
    }
    utf8 = bytes;
  }
  auto cp932 = Cp932::FromUtf8Exact(utf8, bad);
  if (!cp932) {
    const std::string_view rest = std::string_view(utf8).substr(bad);
    throw TextLines::ReadError(messages::NotInShiftJis(
        path_text, LineAt(utf8, bad), rest.substr(0, Cp932::Utf8CharLength(rest))));
  }
  std::string_view text(*cp932);
  text = text.substr(0, TextLines::TextLength(text, source));
  const std::size_t count = TextLines::CountLines(text);
  LineConverter converter(HeaderName(source), sink);
  std::size_t index = 0, next_change = 0;
  while (!text.empty()) {
    const std::size_t upto = std::min(next_change, count - 1);
    index += converter.AddText(text, upto - index + 1);
    for (const std::size_t end = std::min(index, count); next_change < end;) {
      view.SetProgress(ProgressPosition(next_change, count));
      if (view.StopRequested()) throw Stopped{};
      next_change = NextPositionChange(next_change, count);
    }
  }
  converter.Finish();
}

// The source as options say it is to be taken.
// `to_file`: the sink writes to a file (or a stream), which a thread of its
// own may do beside the conversion.
void Convert(const fs::path& source, const RunOptions& options, TargetSink& sink, RunView& view,
             bool to_file) {
  switch (options.input_encoding) {
    case InputEncoding::kDetect:
    case InputEncoding::kShiftJis:
      ConvertFile(source, sink, view, options.input_encoding == InputEncoding::kDetect, to_file);
      break;
    case InputEncoding::kUtf8:
    case InputEncoding::kUtf16:
      ConvertDecoded(source, options.input_encoding, sink, view);
      break;
  }
}

}  // namespace

int ProgressPosition(std::size_t index, std::size_t count) {
  // Rounds half to even, as the current rounding mode does by default.
  return static_cast<int>(
      std::nearbyint(static_cast<double>(index) * 100.0 / static_cast<double>(count)));
}

RunResult RunConversion(RunView& view, const RunOptions& options) {
  const fs::path source = view.SourcePath();
  RunResult result;
  result.target = options.target_override.empty() ? TargetPathFor(source) : options.target_override;
  std::error_code ec;
  const fs::file_status status = source.empty() ? fs::file_status() : LongPath::Status(source, ec);
  if (ec && status.type() == fs::file_type::none) {
    // There may be a file, but the path to it cannot be followed (no right
    // to enter a folder, a loop of links, a name too long): the system's
    // reason, as when the file cannot be opened.
    result.message = TextLines::OpenError(source, SystemErrors::Text(ec)).what();
    return result;
  }
  if (IsMissing(status)) {
    result.outcome = RunOutcome::kMissingSource;
    result.message = messages::kMissingFile;
    return result;
  }
  if (!fs::is_regular_file(status)) {
    result.message = NotRegularMessage(source);
    return result;
  }
  // Nothing under the target's name (links followed) is no source, and
  // nothing to compare with: a new target is looked at once.
  std::error_code target_error;
  const fs::file_status target_status = options.target_descriptor >= 0
                                            ? fs::file_status()
                                            : LongPath::Status(result.target, target_error);
  const bool new_target = target_status.type() == fs::file_type::not_found;
  if (options.target_descriptor >= 0
          ? TargetFiles::DescriptorIsFile(options.target_descriptor, source)
          : !new_target && IsSameFile(source, result.target)) {
    // Standard output has no name: the file it would overwrite is the source.
    result.message = SameFileMessage(options.target_descriptor >= 0 ? source : result.target);
    return result;
  }
  view.ShowProgress(true);
  // An existing target is compared with the result only when equal bytes
  // would leave it alone.
  std::optional<SameBytes> same;
  if (options.keep_equal_target && options.target_descriptor < 0) {
    if (fs::is_regular_file(target_status) && TargetFiles::ReplacedByRename(result.target)) {
      same.emplace(result.target);
    }
  }
  auto convert = [&](TargetSink& sink, bool to_file) {
    ResultSink counted(sink, same ? &*same : nullptr);
    Convert(source, options, counted, view, to_file);
    result.lines = counted.lines;
  };
  try {
    bool written = false;
    if (options.dry_run) {
      CountingSink sink;
      convert(sink, false);
      written = result.lines > 0;
    } else if (options.target_bytes != nullptr) {
      MemorySink sink;
      convert(sink, false);
      *options.target_bytes = std::move(sink.bytes);
      result.outcome =
          options.target_bytes->empty() ? RunOutcome::kNothingWritten : RunOutcome::kConverted;
      return result;
    } else {
      using TargetFiles::TargetFile;
      auto target =
          options.target_descriptor >= 0
              ? std::make_shared<TargetFile>(TargetFile::Descriptor{options.target_descriptor})
              : std::make_shared<TargetFile>(
                    result.target, TargetFiles::SaveOptions{.keep_backup = options.keep_backup,
                                                            .no_replace = options.no_replace});
      FileSink file_sink(*target);
      convert(file_sink, true);
      // Not committed, the temporary file goes with `target`.
      if (same && same->Same()) {
        written = true;
      } else if (options.leave_uncommitted && options.target_descriptor < 0) {
        result.pending = std::move(target);
        result.outcome = RunOutcome::kConverted;
        return result;
      } else {
        written = target->Commit();
      }
    }
    result.outcome = written ? RunOutcome::kConverted : RunOutcome::kNothingWritten;
    if (written && same && same->Same()) result.outcome = RunOutcome::kUnchanged;
  } catch (const Stopped&) {
    // The target's destructor took back what the run had written.
    result.outcome = RunOutcome::kStopped;
    return result;
  } catch (const TargetFiles::TargetExists&) {
    result.outcome = RunOutcome::kTargetExists;
    view.ShowProgress(false);
    return result;
  } catch (const WrongEncoding& wrong) {
    result.outcome = RunOutcome::kFailed;
    result.found = wrong.found;
    result.message = messages::OtherEncoding(TextLines::FullPathText(source),
                                             std::string(EncodingName(wrong.found)),
                                             wrong.found == Encoding::kUtf8 ? "utf-8" : "utf-16");
    return result;
  } catch (...) {
    // Read, index and write errors, and a line too long for the memory there
    // is: the run fails, the bar stays where it was, and what the run held
    // is free again for the next one.
    result.outcome = RunOutcome::kFailed;
    result.message = FailureText::Of(std::current_exception());
    return result;
  }
  view.ShowProgress(false);
  view.SetStatus(messages::kCompleted);
  return result;
}

}  // namespace conversion
