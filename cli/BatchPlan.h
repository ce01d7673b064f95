// A batch's plan: the sources its FILE arguments name (folders opened into
// the sources in them), and for each the file its target really is and
// what the run will do with it. Decided before anything is written, so that
// a dry run can say exactly what the real run then does; only what writing
// alone reveals (a full disk, an I/O error, a change by another program in
// between) may still turn out otherwise.
//
// No console or window here: the command line (Batch.cpp) and the window's
// many-file mode both make a plan and hand it to ExecutePlan (BatchRun.h).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace cli {

struct PlanOptions {
  bool recursive = false;   // folders: their subfolders too
  bool no_clobber = false;  // an existing target is kept, the source skipped
  bool backup = false;      // an existing target is kept under a backup name
  // Where the only source's result goes instead of beside it; empty for
  // beside each source. Standard output is no path: see ExecuteOptions.
  std::filesystem::path output;
  bool to_standard_output = false;  // -o -: the result is written, never planned against a file
};

enum class Action {
  kNote,            // no source: a folder without sources, or one that cannot be read
  kCreate,          // the target does not exist yet
  kReplace,         // the target exists and is replaced (unless it already holds the result)
  kReplaceKeeping,  // the same, the old target kept under `backup` first
  kSkip,            // the target exists and --no-clobber keeps it
  kRefuse,          // not converted: `message` says why; counts as a failure
};

struct PlanItem {
  std::string shown;             // the source as messages name it (UTF-8)
  std::filesystem::path source;  // as given or found
  std::filesystem::path target;  // as named (links not followed)
  Action action = Action::kCreate;
  std::filesystem::path backup;  // kReplaceKeeping: the backup's real path
  std::string message;           // kNote, kRefuse: the text to show (UTF-8)
  bool note_fails = false;       // kNote: counts as a failure (an unreadable folder)
  // Earlier items that must have finished before this one starts: the
  // source of one is the target of the other, so the order is the one a
  // single job uses.
  std::vector<std::size_t> waits_for;
};

struct Plan {
  std::vector<PlanItem> items;
  bool batch = false;  // more than one FILE, or a folder: a summary follows
  // The options it was made with, which the saves keep to as well: a
  // target that appears after planning is kept (--no-clobber) or backed up
  // (--backup) like one that was there.
  bool no_clobber = false;
  bool backup = false;
};

// Lists the sources of `files` in order (a folder's in name order, a
// subfolder's where its name stands) and plans each. Two sources whose
// targets are one file (by name, case, "./", links): the first in order is
// converted, each later one refused with a message naming both.
Plan MakePlan(const std::vector<std::filesystem::path>& files, const PlanOptions& options);

// At most `jobs` and no more files at once than the open-file limit leaves
// room for (each one needs several descriptors), and at least one.
unsigned JobsWithinDescriptors(unsigned jobs);

// How many finished saves may wait for their group's commit beside `jobs`
// files in flight, within the open-file limit (each holds its file and its
// folder open) and at most kMaxWaitingSaves; 0: no room, each save commits
// on its own.
inline constexpr unsigned kMaxWaitingSaves = 256;
unsigned SavesWithinDescriptors(unsigned jobs);

}  // namespace cli
