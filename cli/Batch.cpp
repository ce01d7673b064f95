/*
 * Turns a list of FILE arguments into a plan, has the plan executed and reports what became of
 * each item. RunBatch fills the planning and executing options from the one BatchOptions, and a
 * Reporter takes the executor's callbacks by item index. The Reporter turns each outcome into
 * text, holds it back until the items before it have been written, and keeps the counts behind the
 * summary and the exit code. Dry-run results go to standard output, everything else to standard
 * error.
 */
#include "Batch.h"

#include <filesystem>
#include <optional>
#include <utility>

#include "BatchPlan.h"
#include "BatchProgress.h"
#include "BatchRun.h"
#include "CliTexts.h"
#include "Console.h"
#include "InterruptCleanup.h"
#include "PathText.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// Both parts are escaped here, so callers hand over raw text and a file name holding a newline
// still gives a single line.
std::string Message(std::string_view file, std::string_view text) {
  return std::string(kProgram) + ": " + OneLine(file) + ": " + OneLine(text) + "\n";
}

std::string DryRunLine(const PlanItem& item, std::string_view what) {
  return OneLine(item.shown) + ": " + std::string(what) + "\n";
}

// What one item came to, as the command line says it: a line for standard
// output (a dry run's) and one for standard error.
struct Lines {
  std::string out, err;
};

// The target is escaped before it goes into a text, since DryRunLine escapes only the item's name.
// For a converted file the planned action picks the wording.
Lines DryRunLines(const PlanItem& item, const Outcome& outcome) {
  const std::string target = OneLine(PathText::ToUtf8(item.target));
  switch (outcome.kind) {
    case Outcome::kNote:
      return {{}, Message(item.shown, outcome.message)};
    case Outcome::kConverted:
      switch (item.action) {
        case Action::kReplace:
          return {DryRunLine(item, texts::WouldReplace(target, outcome.lines)), {}};
        case Action::kReplaceKeeping:
          return {
              DryRunLine(item, texts::WouldReplaceKeeping(target, outcome.lines,
                                                          OneLine(PathText::ToUtf8(item.backup)))),
              {}};
        default:
          return {DryRunLine(item, texts::WouldCreate(target, outcome.lines)), {}};
      }
    case Outcome::kEmpty:
      return {DryRunLine(item, texts::kWouldWriteNothing), {}};
    case Outcome::kUnchanged:
      return {DryRunLine(item, texts::WouldStayUnchanged(target)), {}};
    case Outcome::kSkipped:
      return {DryRunLine(item, texts::WouldSkip(target)), {}};
    case Outcome::kFailed:
    case Outcome::kRefused:
      return {DryRunLine(item, texts::WouldFail(OneLine(outcome.message))), {}};
    case Outcome::kNotConverted:
      break;
  }
  return {};
}

Lines RunLines(const PlanItem& item, const Outcome& outcome, bool quiet) {
  const std::string target = PathText::ToUtf8(item.target);
  switch (outcome.kind) {
    case Outcome::kNote:
      // A note that counts as a failure is written even when quiet.
      if (outcome.fails || !quiet) return {{}, Message(item.shown, outcome.message)};
      break;
    case Outcome::kEmpty:
      if (!quiet) return {{}, Message(item.shown, texts::kEmptyResult)};
      break;
    case Outcome::kUnchanged:
      if (!quiet) return {{}, Message(item.shown, texts::Unchanged(target))};
      break;
    case Outcome::kSkipped:
      if (!quiet) return {{}, Message(item.shown, texts::Skipped(target))};
      break;
    case Outcome::kFailed:
    case Outcome::kRefused:
      return {{}, Message(item.shown, outcome.message)};
    case Outcome::kConverted:
    case Outcome::kNotConverted:
      break;
  }
  return {};
}

// Says each item's outcome once every item before it has been said, so the
// messages stand in the order of the sources whichever file ends first; the
// summary counts every finished file, whatever its order. Called with the
// executor's callbacks, one at a time.
class Reporter {
 public:
  Reporter(const Plan& plan, const BatchOptions& options, std::FILE* out, std::FILE* err)
      : plan_(plan),
        options_(options),
        out_(out),
        err_(err),
        lines_(plan.items.size()),
        progress_(err, options.terminal, plan.batch, plan.items.size()) {
    if (plan_.batch) TargetFiles::SetInterruptNote(Summary());
  }

  void Progress(std::size_t index, int percent) {
    progress_.Moved(said_, plan_.items[index].shown, percent);
  }

  // Stores the item's lines, then writes as far as the finished items reach without a gap. If
  // three items end in the order 2, 0, 1, the first call writes nothing, the second writes item 0,
  // and the third writes items 1 and 2, leaving said_ at 3.
  void Finished(std::size_t index, const Outcome& outcome) {
    const PlanItem& item = plan_.items[index];
    lines_[index] =
        options_.dry_run ? DryRunLines(item, outcome) : RunLines(item, outcome, options_.quiet);
    switch (CountOf(outcome)) {
      case Count::kConverted:
        ++converted_;
        break;
      case Count::kSkipped:
        ++skipped_;
        break;
      case Count::kFailed:
        ++failed_;
        break;
      case Count::kNone:
        break;
    }
    // An empty slot means not finished. An item with nothing to say still fills its slot with
    // empty Lines, otherwise it would hold back all items after it.
    for (; said_ < lines_.size() && lines_[said_]; ++said_) {
      const Lines& next = *lines_[said_];
      if (!next.out.empty() || !next.err.empty()) progress_.Clear();
      if (!next.out.empty()) {
        WriteText(out_, next.out);
        std::fflush(out_);
      }
      if (!next.err.empty()) {
        WriteText(err_, next.err);
        std::fflush(err_);
      }
      lines_[said_].reset();
    }
    // Renewed after every finished item, so the note carries the current counts, and the clearing
    // prefix only while progress is drawn.
    if (plan_.batch) {
      TargetFiles::SetInterruptNote(Summary(), progress_.Drawn() ? kClearLine : "");
    }
  }

  // Call once the plan has been executed, as the counts are final only then. A quiet batch still
  // gets its summary when something failed; skipped files leave the exit code at 0.
  int End() {
    TargetFiles::SetInterruptNote({});
    progress_.Clear();
    if (plan_.batch && (!options_.quiet || failed_ > 0)) WriteText(err_, Summary());
    return failed_ > 0 ? 1 : 0;
  }

 private:
  std::string Summary() const { return texts::Summary(converted_, skipped_, failed_); }

  // Held by reference: the plan and the options must outlive the Reporter.
  const Plan& plan_;
  const BatchOptions& options_;
  std::FILE* const out_;
  std::FILE* const err_;
  std::vector<std::optional<Lines>> lines_;
  std::size_t said_ = 0;  // items whose lines have been written
  std::size_t converted_ = 0, skipped_ = 0, failed_ = 0;
  BatchProgress progress_;
};

}  // namespace

std::string OneLine(std::string_view text) {
  std::string shown;
  for (const char c : text) {
    // Unsigned, so that bytes from 0x80 up pass the test below and UTF-8 text stays whole; as a
    // negative char they would be escaped.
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
      // High half first: byte 0x1B becomes \x1b.
      shown += kHex[byte >> 4];
      shown += kHex[byte & 0xF];
    }
  }
  return shown;
}

int RunBatch(const std::vector<std::string>& files, const BatchOptions& options, std::FILE* out,
             std::FILE* err) {
  std::vector<fs::path> paths;
  for (const auto& file : files) paths.push_back(PathText::FromUtf8(file));
  PlanOptions planning;
  planning.recursive = options.recursive;
  planning.no_clobber = options.no_clobber;
  planning.backup = options.backup;
  planning.to_standard_output = options.output == "-";
  if (!planning.to_standard_output) planning.output = PathText::FromUtf8(options.output);
  Plan plan = MakePlan(paths, planning);

  ExecuteOptions executing;
  executing.dry_run = options.dry_run;
  executing.input_encoding = options.input_encoding;
  // Must be set before the waiting saves, which get what the jobs leave. With a limit of 64 open
  // files, at most (64 - 10) / 7 = 7 jobs run; they take 59, and the other 5 allow at most 2
  // waiting saves.
  executing.jobs = JobsWithinDescriptors(options.jobs);
  // A file named alone is saved as the window saves it: committed at once.
  if (plan.batch) executing.waiting_saves = SavesWithinDescriptors(executing.jobs);
  if (planning.to_standard_output) {
    std::fflush(out);  // the bytes go past its buffer
    executing.target_descriptor = fileno(out);
  }
  Reporter reporter(plan, options, out, err);
  ExecuteCallbacks callbacks;
  // Progress is drawn only on a terminal; elsewhere the jobs need not hear of it.
  if (options.terminal) {
    callbacks.progress = [&](std::size_t index, int percent) { reporter.Progress(index, percent); };
  }
  callbacks.finished = [&](std::size_t index, const Outcome& outcome) {
    reporter.Finished(index, outcome);
  };
  ExecutePlan(plan, executing, callbacks);
  return reporter.End();
}

}  // namespace cli
