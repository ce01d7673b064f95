#include "ConversionRun.h"

#include <cmath>
#include <cstdio>

#include "ConvertLines.h"
#include "Messages.h"
#include "Paths.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace conversion {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLineEnd = "\r\n";

// Target lines into a file, each followed by CR LF.
class FileSink : public TargetSink {
 public:
  explicit FileSink(TargetFile& file) : file_(file) {}
  void Line(std::string_view line) override { file_.WriteLine(line); }

 private:
  TargetFile& file_;
};

// Target lines to standard output, each followed by CR LF.
class StreamSink : public TargetSink {
 public:
  explicit StreamSink(std::FILE* stream) : stream_(stream) {}
  void Line(std::string_view line) override {
    any_ = true;
    buffer_.append(line);
    buffer_.append(kLineEnd);
    if (buffer_.size() >= (1 << 20)) Flush();
  }
  void Flush() {
    const bool written = std::fwrite(buffer_.data(), 1, buffer_.size(), stream_) == buffer_.size();
    buffer_.clear();
    if (!written || std::fflush(stream_) != 0) throw WriteError(messages::kStreamWrite);
  }
  bool any() const { return any_; }

 private:
  std::FILE* stream_;
  std::string buffer_;
  bool any_ = false;
};

std::string ChangedMessage(const fs::path& source) {
  return "ファイル " + TextLines::FullPathText(source) + " は変換中に変更されました。";
}

// The first line index after `index` whose position differs from its own.
std::size_t NextPositionChange(std::size_t index, std::size_t count) {
  const int position = ProgressPosition(index, count);
  // Position p + 1 starts near (p + 0.5) * count / 100; step from a little
  // before that to where the rounding really changes.
  std::size_t next = static_cast<std::size_t>((position + 0.5) * static_cast<double>(count) / 100.0);
  next = next > index + 1 ? next - 1 : index + 1;
  while (next < count && ProgressPosition(next, count) == position) ++next;
  return next;
}

bool IsExistingFile(const fs::path& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(path, ec);
}

// Runs the pass over the file's lines, telling the view after each line.
// The file is read twice, block by block: once to count its lines for the
// progress display, once to convert them.
void ConvertFile(const fs::path& source, TargetSink& sink, RunView& view) {
  TextLines::LineReader reader(source);
  const std::size_t count = reader.CountLines();
  LineConverter converter(HeaderName(source), sink);
  std::size_t index = 0;
  // The position changes at most 101 times: work it out only then.
  int position = 0;
  std::size_t next_change = 0;
  reader.ForEachLine([&](std::string_view line) {
    if (index == count) throw TextLines::ReadError(ChangedMessage(source));
    converter.Add(line);
    if (index == next_change) {
      position = ProgressPosition(index, count);
      next_change = NextPositionChange(index, count);
    }
    ++index;
    view.SetProgress(position);
  });
  if (index != count) throw TextLines::ReadError(ChangedMessage(source));
  converter.Finish();
}

}  // namespace

int ProgressPosition(std::size_t index, std::size_t count) {
  // Rounds half to even, as the current rounding mode does by default.
  return static_cast<int>(std::nearbyint(static_cast<double>(index) * 100.0 / static_cast<double>(count)));
}

RunResult RunConversion(RunView& view, const RunOptions& options) {
  const fs::path source = view.SourcePath();
  RunResult result;
  result.target = options.target_override.empty() ? TargetPathFor(source) : options.target_override;
  if (!IsExistingFile(source)) {
    result.outcome = RunOutcome::kMissingSource;
    result.message = messages::kMissingFile;
    return result;
  }
  view.ShowProgress(true);
  try {
    bool written = false;
    if (options.stream != nullptr) {
      StreamSink sink(options.stream);
      ConvertFile(source, sink, view);
      sink.Flush();
      written = sink.any();
    } else {
      TargetFile target(result.target);
      FileSink sink(target);
      ConvertFile(source, sink, view);
      written = target.Commit();
    }
    result.outcome = written ? RunOutcome::kConverted : RunOutcome::kNothingWritten;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    // Read, index and write errors: the bar stays where it was.
    result.outcome = RunOutcome::kFailed;
    result.message = e.what();
    return result;
  }
  view.ShowProgress(false);
  view.SetStatus(messages::kCompleted);
  return result;
}

}  // namespace conversion
