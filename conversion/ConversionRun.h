// One conversion run: the source file is checked, read, converted and saved
// beside it as ".kvd", with progress and the completion text shown on a view.
// The window and the command line drive the same run.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "SourceEncoding.h"

namespace TargetFiles {
class TargetFile;
}

namespace conversion {

// What a run needs of a window. Texts are UTF-8.
class RunView {
 public:
  virtual ~RunView() = default;
  // The source path as the user gave it (no trimming).
  virtual std::filesystem::path SourcePath() = 0;
  virtual void ShowProgress(bool visible) = 0;
  // A position from 0 to 100: the bar's position after the line just
  // handled. Called after the first line and after each line that changes
  // the position, so at most 101 times a run whatever the file's size; the
  // lines in between would set the position the bar already has.
  virtual void SetProgress(int position) = 0;
  virtual void SetStatus(std::string_view text) = 0;
  // Asked after each SetProgress: true ends the run as kStopped, with no
  // target written and an existing one left as it was.
  virtual bool StopRequested() { return false; }
};

enum class RunOutcome {
  kConverted,       // target written; status set to the completion text
  kNothingWritten,  // the target was empty, so no file was written; status set as well
  kMissingSource,  // no file under the path: the caller shows `message` in an error box with a beep
  kFailed,         // `message` is what the default error box shows; the bar stays where it was
  kUnchanged,      // keep_equal_target: the target already held these bytes and was left alone
  kTargetExists,   // no_replace: a target was there, or appeared meanwhile, and was kept
  kStopped,        // the view asked to stop: nothing written; the bar stays, the status too
};

struct RunResult {
  RunOutcome outcome = RunOutcome::kFailed;
  std::string message;           // UTF-8, the product's own text; empty on success
  std::filesystem::path target;  // where the result went (or would have gone)
  std::size_t lines = 0;         // target lines (also those of a dry run)
  // Not Shift-JIS: the encoding the source was found in, when the run
  // refused it for that; a caller may offer to run again from it.
  Encoding found = Encoding::kShiftJis;
  // RunOptions::leave_uncommitted: the save with all its bytes written, not
  // yet durable nor named (kConverted; the caller commits it, for instance
  // in a TargetFiles::CommitGroup, and learns then whether it was empty).
  std::shared_ptr<TargetFiles::TargetFile> pending;
};

// How the source's bytes are taken.
enum class InputEncoding {
  kDetect,    // Shift-JIS; a source found to be UTF-8 or UTF-16 is refused
  kShiftJis,  // the bytes as they are, whatever they look like
  kUtf8,      // turned into code page 932 first (a byte-order mark dropped)
  kUtf16,     // the same; little-endian unless a mark says otherwise
};

struct RunOptions {
  // Write here instead of beside the source. The header still names the source.
  std::filesystem::path target_override;
  // Write the target bytes in place through this open descriptor (standard
  // output: fileno(stdout)) instead of to a file; -1: a file.
  int target_descriptor = -1;
  // Convert in memory and write nothing; the result counts the target lines.
  bool dry_run = false;
  // Keep an existing target under its first free backup name (NAME.bak,
  // then NAME.bak.001 and on) when the result replaces it.
  bool keep_backup = false;
  // Never replace a target: one that exists, also one created while the run
  // went on, is kept (kTargetExists).
  bool no_replace = false;
  // A target whose bytes already equal the result is not written again: no
  // new file, no backup (kUnchanged). A dry run tells the same.
  bool keep_equal_target = false;
  // Convert into this string (the target's bytes, CR LF and all) instead of
  // a file. Nothing is saved yet, so the bar stays shown and the status is
  // not set: the caller saves the bytes and tells the view.
  std::string* target_bytes = nullptr;
  InputEncoding input_encoding = InputEncoding::kDetect;
  // A save to a file is left uncommitted and handed back in
  // RunResult::pending, so that the caller makes several durable at once.
  bool leave_uncommitted = false;
};

// Never throws for a failure of the file or its content, nor for a lack of
// memory; those come back as kFailed with the message to show. A source that
// exists but is no regular file, or that is the target itself (by name or
// through a link), is refused before the bar is shown.
RunResult RunConversion(RunView& view, const RunOptions& options = {});

// The bar's position after line `index` (0-based) of `count`: the percentage
// rounded half to even, so 8 lines give 0, 12, 25, 38, 50, 62, 75, 88.
int ProgressPosition(std::size_t index, std::size_t count);

}  // namespace conversion
