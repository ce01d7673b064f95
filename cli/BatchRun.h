// Carries out a batch's plan (BatchPlan.h): each item's conversion, several
// at once, in the order of the plan's dependencies. No console or window
// here: outcomes are data, and the caller hears of progress and of each
// finished item through callbacks.
//
// How the window (or any other caller) uses it, on a thread of its own:
//   cli::Plan plan = cli::MakePlan(paths, {.backup = true});
//   std::atomic<bool> stop{false};          // set from the Stop button
//   cli::ExecuteOptions options{.jobs = cli::JobsWithinDescriptors(4), .stop = &stop};
//   cli::ExecuteCallbacks callbacks;
//   callbacks.progress = [&](std::size_t item, int percent) { /* post to the window */ };
//   callbacks.finished = [&](std::size_t item, const cli::Outcome& outcome) { /* post */ };
//   std::vector<cli::Outcome> outcomes = cli::ExecutePlan(plan, options, callbacks);
// The callbacks come from the worker threads, one at a time (never two at
// once), in whatever order the items finish; post to the window's own
// thread from there. Items not started once `stop` is set end as
// kNotConverted. The plan's refusals, skips and notes end at once, in
// order, without a conversion.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "BatchPlan.h"
#include "ConversionRun.h"

namespace cli {

struct Outcome {
  enum Kind {
    kNote,          // a plan item without a source: `message` (a failure if the note fails)
    kConverted,     // the target was written (`lines` lines)
    kEmpty,         // the result was empty: nothing was written
    kUnchanged,     // the target already held the result and was left alone
    kSkipped,       // the target exists and was kept (--no-clobber), also one that appeared
    kFailed,        // `message` says why
    kRefused,       // the plan refused it: `message` says why
    kNotConverted,  // stopped before it started
  };
  Kind kind = kNotConverted;
  std::size_t lines = 0;
  std::string message;  // UTF-8, the product's own text
  bool fails = false;   // kNote: counts as a failure
};

// How a summary counts an outcome.
enum class Count { kNone, kConverted, kSkipped, kFailed };
Count CountOf(const Outcome& outcome);

struct ExecuteOptions {
  bool dry_run = false;                     // convert in memory, write nothing
  unsigned jobs = 1;                        // files at once (see JobsWithinDescriptors)
  int target_descriptor = -1;               // >= 0: write the result there (standard output)
  const std::atomic<bool>* stop = nullptr;  // checked before each item starts
  conversion::InputEncoding input_encoding = conversion::InputEncoding::kDetect;
  // > 0: the saves to files are made durable in groups on a thread of their
  // own while the next files convert, at most this many waiting (see
  // SavesWithinDescriptors); an item is finished only once its save is
  // durable. 0: each save is committed at once by its own job.
  unsigned waiting_saves = 0;
};

struct ExecuteCallbacks {
  // An item's progress, 0 to 100.
  std::function<void(std::size_t item, int percent)> progress;
  // An item has finished.
  std::function<void(std::size_t item, const Outcome& outcome)> finished;
};

// Runs every item of `plan` and returns the outcomes in the plan's order.
// Whatever one item throws becomes that item's failure.
std::vector<Outcome> ExecutePlan(const Plan& plan, const ExecuteOptions& options,
                                 const ExecuteCallbacks& callbacks);

}  // namespace cli
