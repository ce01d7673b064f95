// group_commit FILE|FOLDER...: converts each source (a folder: its *.rpk
// files, in name order) beside itself, as rpk2kvd-cli does, but saves them
// through CommitGroup, a few at a time, so the disk is waited for once per
// group. A driver of the group commit for the power-loss test; no checks
// and no messages of the real program.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "ConvertLines.h"
#include "Paths.h"
#include "TargetFile.h"
#include "TargetSink.h"
#include "TextLines.h"

namespace {

namespace fs = std::filesystem;

class FileSink : public conversion::TargetSink {
 public:
  explicit FileSink(TargetFiles::TargetFile& target) : target_(target) {}
  void Line(std::string_view line) override { target_.WriteLine(line); }
  void Lines(std::string_view lines) override { target_.Write(lines); }

 private:
  TargetFiles::TargetFile& target_;
};

// Bounded: each target of a group holds its file and folder open.
constexpr std::size_t kGroupSize = 32;

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> sources;
  for (int i = 1; i < argc; ++i) {
    const fs::path arg = argv[i];
    if (!fs::is_directory(arg)) {
      sources.push_back(arg);
      continue;
    }
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(arg)) {
      if (entry.is_regular_file() && entry.path().extension() == ".rpk")
        found.push_back(entry.path());
    }
    std::sort(found.begin(), found.end());
    sources.insert(sources.end(), found.begin(), found.end());
  }
  try {
    std::size_t converted = 0;
    for (std::size_t first = 0; first < sources.size(); first += kGroupSize) {
      std::vector<std::unique_ptr<TargetFiles::TargetFile>> targets;
      TargetFiles::CommitGroup group;
      for (std::size_t i = first; i < std::min(first + kGroupSize, sources.size()); ++i) {
        targets.push_back(
            std::make_unique<TargetFiles::TargetFile>(conversion::TargetPathFor(sources[i])));
        FileSink sink(*targets.back());
        conversion::LineConverter converter(conversion::HeaderName(sources[i]), sink);
        TextLines::LineReader reader(sources[i]);
        reader.ForEachBlock([&](std::string_view text) {
          while (!text.empty()) converter.AddText(text, SIZE_MAX);
        });
        converter.Finish();
        group.Add(*targets.back());
      }
      for (const TargetFiles::CommitGroup::Result& result : group.Commit()) {
        if (result.failure) std::rethrow_exception(result.failure);
        converted += result.written ? 1 : 0;
      }
    }
    std::fprintf(stderr, "group_commit: %zu converted\n", converted);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "group_commit: %s\n", e.what());
    return 1;
  }
  return 0;
}
