#include "BatchPlan.h"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

#include "CliTexts.h"
#include "PathText.h"
#include "Paths.h"
#include "SystemErrors.h"
#include "TargetKeys.h"
#include "TargetOutput.h"
#include "TextLines.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

bool IsSourceName(const fs::path& path) {
  std::string extension = PathText::ToUtf8(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return extension == ".rpk";
}

PlanItem Source(std::string shown, fs::path path) {
  PlanItem item;
  item.shown = std::move(shown);
  item.source = std::move(path);
  return item;
}

PlanItem Note(std::string shown, fs::path path, std::string message, bool fails) {
  PlanItem item = Source(std::move(shown), std::move(path));
  item.action = Action::kNote;
  item.message = std::move(message);
  item.note_fails = fails;
  return item;
}

// The sources in `folder` in name order, those of a subfolder where its name
// stands. A link to a folder is not followed (it may lead back up); a link
// to a file counts as the file.
void AddFolder(const fs::path& folder, bool recursive, std::vector<PlanItem>& items) {
  std::vector<fs::directory_entry> children;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    children.push_back(*it);
  }
  if (ec) {
    items.push_back(Note(
        PathText::ToUtf8(folder), folder,
        texts::UnreadableFolder(TextLines::FullPathText(folder), SystemErrors::Text(ec.value())),
        true));
    return;
  }
  std::sort(children.begin(), children.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  for (const auto& child : children) {
    std::error_code status_error;
    if (recursive && child.is_directory(status_error) && !child.is_symlink(status_error)) {
      AddFolder(child.path(), recursive, items);
    } else if (IsSourceName(child.path()) && child.is_regular_file(status_error)) {
      items.push_back(Source(PathText::ToUtf8(child.path()), child.path()));
    }
  }
}

std::string TargetText(const fs::path& target) { return PathText::ToUtf8(target); }

// Decides the action of one source from its target as it is now.
void Decide(PlanItem& item, const TargetCheck& target, const PlanOptions& options) {
  if (target.error != 0) {
    item.action = Action::kRefuse;
    item.message = TargetFiles::CreateErrorMessage(item.target, target.error);
    return;
  }
  if (!target.exists) {
    item.action = Action::kCreate;
  } else if (options.no_clobber) {
    item.action = Action::kSkip;
  } else if (options.backup && target.regular) {
    const BackupCheck backup = CheckBackup(target.real);
    if (backup.error != 0) {
      item.action = Action::kRefuse;
      item.message = TargetFiles::CreateErrorMessage(backup.path, backup.error);
      return;
    }
    item.action = Action::kReplaceKeeping;
    item.backup = backup.path;
  } else {
    item.action = Action::kReplace;
  }
}

}  // namespace

Plan MakePlan(const std::vector<fs::path>& files, const PlanOptions& options) {
  Plan plan;
  plan.batch = files.size() > 1;
  plan.no_clobber = options.no_clobber;
  plan.backup = options.backup;
  for (const auto& path : files) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      plan.items.push_back(Source(PathText::ToUtf8(path), path));
      continue;
    }
    plan.batch = true;
    const std::size_t before = plan.items.size();
    AddFolder(path, options.recursive, plan.items);
    if (plan.items.size() == before) {
      plan.items.push_back(Note(PathText::ToUtf8(path), path, texts::kNoSources, false));
    }
  }

  // Which item claimed each target first, and which reads each source.
  std::map<FileKey, std::size_t> targets;
  std::map<FileKey, std::vector<std::size_t>> sources;
  std::vector<std::optional<FileKey>> target_keys(plan.items.size());
  FolderChecks folders;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    PlanItem& item = plan.items[i];
    if (item.action == Action::kNote) continue;
    item.target = !options.output.empty() ? options.output : conversion::TargetPathFor(item.source);
    // A source that is no file fails in the run, with the run's own message.
    bool convertible = false;
    if (const auto key = ExistingKey(item.source, convertible); key && convertible) {
      sources[*key].push_back(i);
    }
    if (options.to_standard_output) continue;
    const TargetCheck target = CheckTarget(item.target, folders);
    // A target that cannot be written is refused for each source alike.
    if (convertible && target.key && target.error == 0) {
      const auto [first, inserted] = targets.try_emplace(*target.key, i);
      if (!inserted) {
        // The first source's result stays: a run never replaces what it
        // wrote itself.
        item.action = Action::kRefuse;
        item.message = texts::Conflict(TargetText(item.target), plan.items[first->second].shown);
        continue;
      }
      target_keys[i] = target.key;
    }
    if (convertible) {
      Decide(item, target, options);
    } else {
      item.action = target.exists ? Action::kReplace : Action::kCreate;
    }
  }
  // A source that is another item's target is read in the order one job
  // at a time has: before that item replaces it when it comes first, after
  // when it comes later.
  for (std::size_t j = 0; j < plan.items.size(); ++j) {
    if (!target_keys[j]) continue;
    const Action action = plan.items[j].action;
    if (action == Action::kRefuse || action == Action::kSkip) continue;
    const auto readers = sources.find(*target_keys[j]);
    if (readers == sources.end()) continue;
    for (const std::size_t i : readers->second) {
      if (i == j) continue;
      if (i < j) {
        plan.items[j].waits_for.push_back(i);
      } else {
        plan.items[i].waits_for.push_back(j);
      }
    }
  }
  return plan;
}

namespace {
// Each file in flight holds its source twice (the line reader and the
// change check), the existing target it compares with, its new target and
// that one's folder, and briefly the converter's tables: seven. Ten stay
// for the standard streams and whatever else the process has open.
constexpr unsigned kPerFile = 7;
constexpr unsigned kReserve = 10;
constexpr unsigned kPerWaitingSave = 2;
}  // namespace

unsigned SavesWithinDescriptors(unsigned jobs) {
  const auto limit = OpenFileLimit();
  if (!limit) return kMaxWaitingSaves;
  const unsigned used = kReserve + kPerFile * std::max(1u, jobs);
  if (*limit <= used) return 0;
  return std::min(kMaxWaitingSaves, (*limit - used) / kPerWaitingSave);
}

unsigned JobsWithinDescriptors(unsigned jobs) {
  const auto limit = OpenFileLimit();
  if (!limit) return std::max(1u, jobs);
  const unsigned room = *limit > kReserve ? (*limit - kReserve) / kPerFile : 0;
  return std::max(1u, std::min(jobs, room));
}

}  // namespace cli
