// TFormMain's batch: several files or folders through the command line's
// plan and executor, one question for the targets that would change, and
// the list of what each source came to.
#include "Unit1.h"

#include <optional>
#include <string>
#include <vector>

#include "AppTexts.h"
#include "BatchPlan.h"
#include "BatchRun.h"
#include "CliTexts.h"
#include "Dialogs.h"
#include "Messages.h"
#include "PathText.h"
#include "Unit1Running.h"

namespace app {

namespace {

// What one source of many came to, as the list at the end says it.
std::string ResultText(const cli::PlanItem& item, const cli::Outcome& outcome) {
  const std::string target = PathText::ToUtf8(item.target);
  switch (outcome.kind) {
    case cli::Outcome::kConverted:
      return texts::Converted(outcome.lines);
    case cli::Outcome::kEmpty:
      return cli::texts::kEmptyResult;
    case cli::Outcome::kUnchanged:
      return cli::texts::Unchanged(target);
    case cli::Outcome::kSkipped:
      return cli::texts::Skipped(target);
    case cli::Outcome::kNotConverted:
      return texts::kNotConvertedStopped;
    case cli::Outcome::kNote:
    case cli::Outcome::kFailed:
    case cli::Outcome::kRefused:
      break;
  }
  return outcome.message;
}

// The folder that "open the folder" shows: where the first result went.
std::filesystem::path ResultFolder(const cli::Plan& plan,
                                   const std::vector<std::filesystem::path>& sources) {
  for (const cli::PlanItem& item : plan.items) {
    if (item.action != cli::Action::kNote) return item.target.parent_path();
  }
  return sources.front();
}

}  // namespace

std::vector<cli::Outcome> TFormMain::ExecuteBatch(const cli::Plan& plan, bool dry_run) {
  const std::size_t all = plan.items.size();
  Running running(*this);
  // The status label lies under the bar: the instruction line says where
  // the batch is meanwhile.
  const std::string instruction = Label1.Text();
  ProgressBar.SetPosition(0);
  ShowProgress(true);
  std::size_t current = all;
  cli::ExecuteOptions options;
  options.dry_run = dry_run;
  options.jobs = 1;  // here, on the window's thread, which paints between the steps
  options.stop = &stop_requested_;
  cli::ExecuteCallbacks callbacks;
  callbacks.progress = [&](std::size_t item, int percent) {
    if (item != current) {
      current = item;
      const std::string file = PathText::ToUtf8(plan.items[item].source.filename());
      Label1.SetText(dry_run ? texts::BatchCheckPosition(item + 1, all, file)
                             : texts::BatchPosition(item + 1, all, file));
    }
    SetProgress(static_cast<int>((item * 100 + static_cast<std::size_t>(percent)) / all));
  };
  std::vector<cli::Outcome> outcomes = cli::ExecutePlan(plan, options, callbacks);
  Label1.SetText(instruction);
  ShowProgress(false);
  return outcomes;
}

std::optional<TFormMain::ExistingTargets> TFormMain::CheckExistingTargets(const cli::Plan& plan) {
  ExistingTargets existing;
  cli::Plan check;
  for (const cli::PlanItem& item : plan.items) {
    if (item.action != cli::Action::kReplace) continue;
    if (!item.waits_for.empty()) {
      // Its source or its target is another item's, which the batch
      // changes first: what it comes to is not known beforehand.
      ++existing.differing;
      continue;
    }
    check.items.push_back(item);
  }
  if (check.items.empty()) return existing;
  const std::vector<cli::Outcome> outcomes = ExecuteBatch(check, true);
  if (stop_requested_) return std::nullopt;
  for (const cli::Outcome& outcome : outcomes) {
    // An empty result leaves the target alone, and a source that fails
    // fails again: neither replaces anything.
    if (outcome.kind == cli::Outcome::kConverted) ++existing.differing;
    if (outcome.kind == cli::Outcome::kUnchanged) ++existing.identical;
  }
  return existing;
}

void TFormMain::ConvertMany(const std::vector<std::filesystem::path>& sources) {
  cli::PlanOptions plan_options;
  cli::Plan plan = cli::MakePlan(sources, plan_options);
  // Asked only when a target would change: a batch run again over targets
  // that already hold their results asks nothing.
  const std::optional<ExistingTargets> existing = CheckExistingTargets(plan);
  if (!existing) {
    if (close_after_run_) {
      Form().Close();
      return;
    }
    Label2.SetText(texts::kStopped);
    return;
  }
  if (existing->differing > 0) {
    // Once for the whole batch; a target that already holds its result is
    // left alone whatever the answer.
    const std::size_t answer = platform::AskQuestion(
        texts::ReplaceManyQuestion(existing->differing, existing->identical),
        {texts::kReplace, texts::kReplaceKeepingBackup, texts::kSkipExisting, texts::kCancel}, 3);
    if (answer == 3) {
      Label2.SetText(texts::kReplaceCancelled);
      return;
    }
    plan_options.backup = answer == 1;
    plan_options.no_clobber = answer == 2;
    plan = cli::MakePlan(sources, plan_options);
  }
  const std::size_t all = plan.items.size();
  const std::vector<cli::Outcome> outcomes = ExecuteBatch(plan, false);
  if (close_after_run_) {
    Form().Close();
    return;
  }
  std::size_t converted = 0, skipped = 0, failed = 0;
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < all; ++i) {
    switch (cli::CountOf(outcomes[i])) {
      case cli::Count::kConverted:
        ++converted;
        break;
      case cli::Count::kSkipped:
        ++skipped;
        break;
      case cli::Count::kFailed:
        ++failed;
        break;
      case cli::Count::kNone:
        break;
    }
    lines.push_back(texts::ResultLine(plan.items[i].shown, ResultText(plan.items[i], outcomes[i])));
  }
  std::string summary = texts::Summary(converted, skipped, failed);
  if (stop_requested_) {
    summary = texts::kStoppedBefore + summary;
    Label2.SetText(texts::kStopped);
  } else {
    Label2.SetText(failed > 0 ? texts::kNotCompleted : conversion::messages::kCompleted);
  }
  platform::ShowResultList(summary, lines, ResultFolder(plan, sources));
}

}  // namespace app
