#include "Batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "CliTexts.h"
#include "Console.h"
#include "ConversionRun.h"
#include "InterruptCleanup.h"
#include "PathText.h"
#include "Paths.h"
#include "SystemErrors.h"
#include "TextLines.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kClearLine[] = "\r\x1b[K";

std::string Message(std::string_view file, std::string_view text) {
  return std::string(kProgram) + ": " + OneLine(file) + ": " + OneLine(text) + "\n";
}

std::string Percent(int position) {
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", position);
  return percent;
}

// Progress on a terminal for a file named alone, when it takes a while:
// shown from about half a second on, redrawn only when the percentage
// changes.
class TerminalView : public conversion::RunView {
 public:
  TerminalView(fs::path source, std::FILE* err, bool show_progress)
      : source_(std::move(source)), err_(err), show_progress_(show_progress) {}
  ~TerminalView() override { ClearLine(); }

  fs::path SourcePath() override { return source_; }
  void ShowProgress(bool visible) override {
    if (visible)
      start_ = Clock::now();
    else
      ClearLine();
  }
  void SetProgress(int position) override {
    if (!show_progress_ || position == position_) return;
    position_ = position;
    if (Clock::now() - start_ < std::chrono::milliseconds(500)) return;
    WriteText(err_, "\r" + OneLine(PathText::ToUtf8(source_)) + ": " + Percent(position));
    std::fflush(err_);
    drawn_ = true;
  }
  void SetStatus(std::string_view) override {}

 private:
  void ClearLine() {
    if (!drawn_) return;
    WriteText(err_, kClearLine);
    std::fflush(err_);
    drawn_ = false;
  }

  fs::path source_;
  std::FILE* err_;
  bool show_progress_;
  Clock::time_point start_{};
  int position_ = -1;
  bool drawn_ = false;
};

// One source of the batch, or what a folder gave instead of sources.
struct Entry {
  std::string shown;  // the path as messages name it (UTF-8)
  fs::path path;
  std::string note;  // not empty: no source, this is said instead
  bool failed = false;
};

bool IsSourceName(const fs::path& path) {
  std::string extension = PathText::ToUtf8(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == ".rpk";
}

// The sources in `folder` in name order, those of a subfolder where its name
// stands. A link to a folder is not followed (it may lead back up); a link
// to a file counts as the file.
void AddFolder(const fs::path& folder, bool recursive, std::vector<Entry>& entries) {
  std::vector<fs::directory_entry> children;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(*it);
  }
  if (ec) {
    entries.push_back(
        {PathText::ToUtf8(folder), folder,
         texts::UnreadableFolder(TextLines::FullPathText(folder), SystemErrors::Text(ec.value())),
         true});
    return;
  }
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& child : children) {
    std::error_code status_error;
    if (recursive && child.is_directory(status_error) && !child.is_symlink(status_error)) {
      AddFolder(child.path(), recursive, entries);
    } else if (IsSourceName(child.path()) && child.is_regular_file(status_error)) {
      entries.push_back({PathText::ToUtf8(child.path()), child.path(), {}, false});
    }
  }
}

struct Sources {
  std::vector<Entry> entries;
  bool batch = false;  // more than one FILE, or a folder
};

Sources Collect(const std::vector<std::string>& files, bool recursive) {
  Sources sources;
  sources.batch = files.size() > 1;
  for (const auto& file : files) {
    const fs::path path = PathText::FromUtf8(file);
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      sources.entries.push_back({file, path, {}, false});
      continue;
    }
    sources.batch = true;
    const std::size_t before = sources.entries.size();
    AddFolder(path, recursive, sources.entries);
    if (sources.entries.size() == before) {
      sources.entries.push_back({file, path, texts::kNoSources, false});
    }
  }
  return sources;
}

// What one entry came to: the lines for standard output (a dry run) and
// standard error, and how the summary counts it.
struct Outcome {
  enum Count { kNone, kConverted, kSkipped, kFailed } count = kNone;
  std::string out, err;
};

std::string DryRunLine(const Entry& entry, std::string_view what) {
  return OneLine(entry.shown) + ": " + std::string(what) + "\n";
}

Outcome ConvertEntry(const Entry& entry, const BatchOptions& options, conversion::RunView& view,
                     std::FILE* out) {
  Outcome outcome;
  conversion::RunOptions run;
  run.dry_run = options.dry_run;
  run.keep_backup = options.backup;
  run.input_encoding = options.input_encoding;
  if (options.output == "-") {
    std::fflush(out);  // the bytes go past its buffer
    run.target_descriptor = fileno(out);
  } else if (!options.output.empty()) {
    run.target_override = PathText::FromUtf8(options.output);
  }
  const fs::path target =
      run.target_override.empty() ? conversion::TargetPathFor(entry.path) : run.target_override;
  const std::string target_text = OneLine(PathText::ToUtf8(target));
  std::error_code ec;
  const bool replaces = run.target_descriptor < 0 && fs::exists(fs::symlink_status(target, ec));
  if (options.no_clobber && replaces && fs::is_regular_file(entry.path, ec)) {
    outcome.count = Outcome::kSkipped;
    if (options.dry_run) {
      outcome.out = DryRunLine(entry, texts::WouldSkip(target_text));
    } else if (!options.quiet) {
      outcome.err = Message(entry.shown, texts::Skipped(PathText::ToUtf8(target)));
    }
    return outcome;
  }
  const auto result = conversion::RunConversion(view, run);
  switch (result.outcome) {
    case conversion::RunOutcome::kConverted:
      outcome.count = Outcome::kConverted;
      if (options.dry_run) {
        outcome.out = DryRunLine(entry, !replaces ? texts::WouldCreate(target_text, result.lines)
                                        : options.backup
                                            ? texts::WouldReplaceKeeping(target_text, result.lines)
                                            : texts::WouldReplace(target_text, result.lines));
      }
      break;
    case conversion::RunOutcome::kNothingWritten:
      outcome.count = Outcome::kConverted;
      if (options.dry_run) {
        outcome.out = DryRunLine(entry, texts::kWouldWriteNothing);
      } else if (!options.quiet) {
        outcome.err = Message(entry.shown, texts::kEmptyResult);
      }
      break;
    case conversion::RunOutcome::kMissingSource:
    case conversion::RunOutcome::kFailed:
      outcome.count = Outcome::kFailed;
      if (options.dry_run) {
        outcome.out = DryRunLine(entry, texts::WouldFail(OneLine(result.message)));
      } else {
        outcome.err = Message(entry.shown, result.message);
      }
      break;
  }
  return outcome;
}

// The run over all entries, on up to `jobs` threads. Whatever a file says
// comes out once every file before it has spoken, so the messages stand in
// the order of the sources whichever file ends first.
class Batch {
 public:
  Batch(Sources sources, const BatchOptions& options, std::FILE* out, std::FILE* err)
      : entries_(std::move(sources.entries)),
        summary_(sources.batch),
        options_(options),
        out_(out),
        err_(err),
        outcomes_(entries_.size()),
        finished_(entries_.size(), false),
        start_(Clock::now()) {
    // Sources whose targets are the same file ("a.rpk" and "a.RPK") are
    // saved in their order, as one at a time would, also with --no-clobber.
    std::map<fs::path::string_type, std::size_t> last;
    waits_for_.assign(entries_.size(), kNone);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      if (!entries_[i].note.empty()) continue;
      const auto [it, first] =
          last.try_emplace(conversion::TargetPathFor(entries_[i].path).native(), i);
      if (!first) waits_for_[i] = std::exchange(it->second, i);
    }
  }

  int Run() {
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>(options_.jobs, entries_.size()));
    if (summary_) TargetFiles::SetInterruptNote(Summary());
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
      // The other threads never take an interrupt: this one does, and its
      // cleanup removes the temporary files of all.
      try {
        TargetFiles::StartThreadWithoutInterrupts(
            [&] { threads.emplace_back([this] { Work(); }); });
      } catch (const std::system_error&) {
        break;  // fewer at once, then
      }
    }
    Work();
    for (auto& thread : threads) thread.join();
    TargetFiles::SetInterruptNote({});
    ClearLine();
    if (summary_ && (!options_.quiet || failed_ > 0)) WriteText(err_, Summary());
    return failed_ > 0 ? 1 : 0;
  }

 private:
  // A file of the batch: its progress goes into the batch's one line.
  class EntryView : public conversion::RunView {
   public:
    EntryView(Batch& batch, std::size_t index) : batch_(batch), index_(index) {}
    fs::path SourcePath() override { return batch_.entries_[index_].path; }
    void ShowProgress(bool) override {}
    void SetProgress(int position) override { batch_.Progress(index_, position); }
    void SetStatus(std::string_view) override {}

   private:
    Batch& batch_;
    std::size_t index_;
  };

  void Work() {
    for (std::size_t i; (i = next_.fetch_add(1)) < entries_.size();) {
      const Entry& entry = entries_[i];
      Outcome outcome;
      if (!entry.note.empty()) {
        outcome.count = entry.failed ? Outcome::kFailed : Outcome::kNone;
        if (entry.failed || !options_.quiet) outcome.err = Message(entry.shown, entry.note);
      } else if (summary_) {
        if (waits_for_[i] != kNone) {
          std::unique_lock lock(mutex_);
          finished_changed_.wait(lock, [&] { return finished_[waits_for_[i]]; });
        }
        EntryView view(*this, i);
        outcome = ConvertEntry(entry, options_, view, out_);
      } else {
        TerminalView view(entry.path, err_, options_.terminal);
        outcome = ConvertEntry(entry, options_, view, out_);
      }
      Finish(i, std::move(outcome));
    }
  }

  void Finish(std::size_t index, Outcome outcome) {
    const std::lock_guard lock(mutex_);
    outcomes_[index] = std::move(outcome);
    finished_[index] = true;
    finished_changed_.notify_all();
    for (; said_ < entries_.size() && outcomes_[said_]; ++said_) {
      Outcome& next = *outcomes_[said_];
      if (!next.out.empty() || !next.err.empty()) ClearLine();
      if (!next.out.empty()) {
        WriteText(out_, next.out);
        std::fflush(out_);
      }
      if (!next.err.empty()) {
        WriteText(err_, next.err);
        std::fflush(err_);
      }
      if (next.count == Outcome::kConverted) ++converted_;
      if (next.count == Outcome::kSkipped) ++skipped_;
      if (next.count == Outcome::kFailed) ++failed_;
      outcomes_[said_].reset();
    }
    if (summary_) TargetFiles::SetInterruptNote((drawn_ ? kClearLine : "") + Summary());
  }

  // The batch's one progress line: files done of all, and the percentage of
  // the file that last moved on. Shown from about half a second on, redrawn
  // at most ten times a second.
  void Progress(std::size_t index, int position) {
    if (!options_.terminal) return;
    const std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(500) ||
        (drawn_ && now - drawn_at_ < std::chrono::milliseconds(100))) {
      return;
    }
    WriteText(err_, "\r" +
                        texts::Progress(said_, entries_.size(), OneLine(entries_[index].shown),
                                        Percent(position)) +
                        "\x1b[K");
    std::fflush(err_);
    drawn_ = true;
    drawn_at_ = now;
  }

  void ClearLine() {
    if (!drawn_) return;
    WriteText(err_, kClearLine);
    std::fflush(err_);
    drawn_ = false;
  }

  std::string Summary() const { return texts::Summary(converted_, skipped_, failed_); }

  const std::vector<Entry> entries_;
  const bool summary_;
  const BatchOptions& options_;
  std::FILE* const out_;
  std::FILE* const err_;
  std::atomic<std::size_t> next_{0};  // the next entry a thread takes
  std::mutex mutex_;                  // the streams and all below
  std::vector<std::optional<Outcome>> outcomes_;
  static constexpr std::size_t kNone = SIZE_MAX;
  std::vector<std::size_t> waits_for_;  // an earlier entry with the same target, or kNone
  std::vector<bool> finished_;
  std::condition_variable finished_changed_;
  std::size_t said_ = 0;  // entries whose outcome has been written
  std::size_t converted_ = 0, skipped_ = 0, failed_ = 0;
  const Clock::time_point start_;
  Clock::time_point drawn_at_{};
  bool drawn_ = false;
};

}  // namespace

std::string OneLine(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

int RunBatch(const std::vector<std::string>& files, const BatchOptions& options, std::FILE* out,
             std::FILE* err) {
  return Batch(Collect(files, options.recursive), options, out, err).Run();
}

}  // namespace cli
