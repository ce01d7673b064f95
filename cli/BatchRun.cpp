#include "BatchRun.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "ConversionRun.h"
#include "FailureText.h"
#include "TargetFile.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

// The bytes that the waiting saves may hold at most, in their buffers (all
// of a small file) or written under no name yet.
constexpr std::uint64_t kMaxWaitingBytes = std::uint64_t{16} << 20;

class Executor {
 public:
  Executor(const Plan& plan, const ExecuteOptions& options, const ExecuteCallbacks& callbacks)
      : plan_(plan),
        options_(options),
        callbacks_(callbacks),
        outcomes_(plan.items.size()),
        finished_(plan.items.size(), false) {}

  std::vector<Outcome> Run() {
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>(options_.jobs, plan_.items.size()));
    std::thread committer;
    if (options_.waiting_saves > 0 && options_.target_descriptor < 0 && !options_.dry_run) {
      try {
        committer = std::thread([this] { CommitSaves(); });
        grouping_ = true;
      } catch (const std::system_error&) {
        // no thread to spare: each job commits its own save
      }
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) {
      try {
        threads.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        break;  // fewer at once, then
      }
    }
    Work();
    for (auto& thread : threads) thread.join();
    if (committer.joinable()) {
      {
        const std::lock_guard lock(saves_mutex_);
        converting_ = false;
      }
      saves_added_.notify_all();
      committer.join();
    }
    return std::move(outcomes_);
  }

 private:
  // A file of the batch: its progress goes to the caller.
  class ItemView : public conversion::RunView {
   public:
    ItemView(Executor& executor, std::size_t index) : executor_(executor), index_(index) {}
    fs::path SourcePath() override { return executor_.plan_.items[index_].source; }
    void ShowProgress(bool) override {}
    void SetProgress(int position) override {
      if (!executor_.callbacks_.progress) return;
      // The same lock as in Finish, which keeps progress and finished callbacks from overlapping.
      const std::lock_guard lock(executor_.mutex_);
      executor_.callbacks_.progress(index_, position);
    }
    void SetStatus(std::string_view) override {}
    // The file in flight stops too, leaving its target as it was.
    bool StopRequested() override {
      return executor_.options_.stop != nullptr && executor_.options_.stop->load();
    }

   private:
    Executor& executor_;
    std::size_t index_;
  };

  void Work() {
    for (std::size_t i; (i = next_.fetch_add(1)) < plan_.items.size();) {
      const PlanItem& item = plan_.items[i];
      if (!item.waits_for.empty()) {
        std::unique_lock lock(mutex_);
        finished_changed_.wait(lock, [&] {
          return std::all_of(item.waits_for.begin(), item.waits_for.end(),
                             [&](std::size_t earlier) { return finished_[earlier]; });
        });
      }
      Outcome outcome;
      std::shared_ptr<TargetFiles::TargetFile> pending;
      if (options_.stop != nullptr && options_.stop->load()) {
        outcome.kind = Outcome::kNotConverted;
      } else {
        try {
          outcome = Carry(i, item, pending);
        } catch (...) {
          pending.reset();
          outcome = Outcome{};
          outcome.kind = Outcome::kFailed;
          outcome.message = FailureText::Of(std::current_exception());
        }
      }
      if (pending) {
        Queue({i, std::move(outcome), std::move(pending)});
      } else {
        Finish(i, std::move(outcome));
      }
    }
  }

  // A converted item whose save waits for its group's commit.
  struct WaitingSave {
    std::size_t index;
    Outcome outcome;
    std::shared_ptr<TargetFiles::TargetFile> target;
  };

  // Blocks while the queue is full: each waiting save holds its bytes (in
  // its buffer, or written under no name yet, with the file and its folder
  // open), and its group's commit holds descriptors for each. A save larger
  // than the bytes allowed waits alone.
  void Queue(WaitingSave save) {
    const std::uint64_t bytes = save.target->Size();
    bool wake = false;
    {
      std::unique_lock lock(saves_mutex_);
      auto room = [&] {
        return saves_.size() < options_.waiting_saves &&
               (saves_.empty() || waiting_bytes_ + bytes <= kMaxWaitingBytes);
      };
      room_made_.wait(lock, room);
      waiting_bytes_ += bytes;
      saves_.push_back(std::move(save));
      wake = committer_idle_;
    }
    if (wake) saves_added_.notify_one();
  }

  // The committer: whatever saves wait when it comes round are one group,
  // so a group grows while the disk is slow and the jobs convert on. An
  // item counts as finished (and converted) only once its save is durable;
  // the items that wait for it start only then.
  void CommitSaves() {
    std::optional<TargetFiles::CommitGroup> commit;
    try {
      commit.emplace();
    } catch (...) {
      // no memory: each group then fails on its own, below
    }
    std::vector<WaitingSave> group;
    for (;;) {
      group.clear();
      {
        std::unique_lock lock(saves_mutex_);
        committer_idle_ = true;
        saves_added_.wait(lock, [&] { return !saves_.empty() || !converting_; });
        committer_idle_ = false;
        if (saves_.empty()) return;
        group.swap(saves_);
        waiting_bytes_ = 0;
      }
      room_made_.notify_all();
      std::vector<TargetFiles::CommitGroup::Result> results;
      try {
        if (!commit) throw std::bad_alloc();
        for (WaitingSave& save : group) commit->Add(*save.target);
        results = commit->Commit();
      } catch (...) {
        results.assign(group.size(), {false, std::current_exception()});
        // What it held of this group goes; the next group gets a new one.
        commit.reset();
        try {
          commit.emplace();
        } catch (...) {
        }
      }
      for (std::size_t n = 0; n < group.size(); ++n) {
        WaitingSave& save = group[n];
        save.target.reset();  // closes what the save held
        Outcome& outcome = save.outcome;
        outcome.kind = results[n].written ? Outcome::kConverted : Outcome::kEmpty;
        if (results[n].failure) {
          try {
            std::rethrow_exception(results[n].failure);
          } catch (const TargetFiles::TargetExists&) {
            outcome.kind = Outcome::kSkipped;
          } catch (...) {
            outcome.kind = Outcome::kFailed;
            outcome.message = FailureText::Of(std::current_exception());
          }
        }
      }
      // The whole group at once: the jobs take the same lock for their
      // own items.
      const std::lock_guard lock(mutex_);
      for (WaitingSave& save : group) Finished(save.index, std::move(save.outcome));
      finished_changed_.notify_all();
    }
  }

  Outcome Carry(std::size_t index, const PlanItem& item,
                std::shared_ptr<TargetFiles::TargetFile>& pending) {
    Outcome outcome;
    switch (item.action) {
      case Action::kNote:
        outcome.kind = Outcome::kNote;
        outcome.message = item.message;
        outcome.fails = item.note_fails;
        return outcome;
      case Action::kRefuse:
        outcome.kind = Outcome::kRefused;
        outcome.message = item.message;
        return outcome;
      case Action::kSkip:
        outcome.kind = Outcome::kSkipped;
        return outcome;
      case Action::kCreate:
      case Action::kReplace:
      case Action::kReplaceKeeping:
        break;
    }
    conversion::RunOptions run;
    run.dry_run = options_.dry_run;
    run.target_descriptor = options_.target_descriptor;
    run.input_encoding = options_.input_encoding;
    // With grouping on, a written result may come back in `pending` still to be committed; the
    // kind set below is then provisional, and CommitSaves decides it anew.
    run.leave_uncommitted = grouping_;
    if (options_.target_descriptor < 0) {
      run.target_override = item.target;
      run.keep_backup = plan_.backup;
      // A target that appears meanwhile is kept, as the plan's own skip
      // would keep it.
      run.no_replace = plan_.no_clobber;
      run.keep_equal_target = true;
    }
    ItemView view(*this, index);
    conversion::RunResult result = conversion::RunConversion(view, run);
    outcome.lines = result.lines;
    pending = std::move(result.pending);
    switch (result.outcome) {
      case conversion::RunOutcome::kConverted:
        outcome.kind = Outcome::kConverted;
        break;
      case conversion::RunOutcome::kNothingWritten:
        outcome.kind = Outcome::kEmpty;
        break;
      case conversion::RunOutcome::kUnchanged:
        outcome.kind = Outcome::kUnchanged;
        break;
      case conversion::RunOutcome::kTargetExists:
        outcome.kind = Outcome::kSkipped;
        break;
      case conversion::RunOutcome::kStopped:
        outcome.kind = Outcome::kNotConverted;
        break;
      case conversion::RunOutcome::kMissingSource:
      case conversion::RunOutcome::kFailed:
        outcome.kind = Outcome::kFailed;
        outcome.message = result.message;
        break;
    }
    return outcome;
  }

  void Finish(std::size_t index, Outcome outcome) {
    const std::lock_guard lock(mutex_);
    Finished(index, std::move(outcome));
    finished_changed_.notify_all();
  }

  // With mutex_ held.
  void Finished(std::size_t index, Outcome outcome) {
    outcomes_[index] = std::move(outcome);
    finished_[index] = true;
    if (callbacks_.finished) callbacks_.finished(index, outcomes_[index]);
  }

  const Plan& plan_;
  const ExecuteOptions& options_;
  const ExecuteCallbacks& callbacks_;
  std::atomic<std::size_t> next_{0};  // the next item a thread takes
  std::mutex mutex_;                  // the callbacks and all below
  std::vector<Outcome> outcomes_;
  std::vector<bool> finished_;
  std::condition_variable finished_changed_;
  bool grouping_ = false;   // saves wait for CommitSaves
  std::mutex saves_mutex_;  // the waiting saves and all below
  std::vector<WaitingSave> saves_;
  std::uint64_t waiting_bytes_ = 0;  // the sizes of saves_
  bool converting_ = true;           // false: no more saves will come
  bool committer_idle_ = false;      // CommitSaves waits for saves: wake it
  std::condition_variable saves_added_, room_made_;
};

}  // namespace

// Stopped items and harmless notes count nowhere, so the totals can fall short of the items: 2
// converted, 1 empty, 1 unchanged and 1 stopped give 3 converted, 1 skipped, 0 failed.
Count CountOf(const Outcome& outcome) {
  switch (outcome.kind) {
    case Outcome::kNote:
      return outcome.fails ? Count::kFailed : Count::kNone;
    case Outcome::kConverted:
    case Outcome::kEmpty:
      return Count::kConverted;
    case Outcome::kUnchanged:
    case Outcome::kSkipped:
      return Count::kSkipped;
    case Outcome::kFailed:
    case Outcome::kRefused:
      return Count::kFailed;
    case Outcome::kNotConverted:
      return Count::kNone;
  }
  return Count::kNone;
}

// Blocks until every thread is joined, so the references the executor keeps to these arguments
// outlive their use.
std::vector<Outcome> ExecutePlan(const Plan& plan, const ExecuteOptions& options,
                                 const ExecuteCallbacks& callbacks) {
  return Executor(plan, options, callbacks).Run();
}

}  // namespace cli
