#include "Cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "Console.h"
#include "ConversionRun.h"
#include "PathText.h"
#include "rpk_version.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kProgram[] = "rpk2kvd-cli";
constexpr char kEmptyResult[] = "変換結果が空のため、ファイルは書き込みませんでした";

// Progress on a terminal, for files that take a while: shown from about half
// a second on, redrawn only when the percentage changes.
class TerminalView : public conversion::RunView {
 public:
  TerminalView(fs::path source, std::FILE* err, bool show_progress)
      : source_(std::move(source)), err_(err), show_progress_(show_progress) {}
  ~TerminalView() override { ClearLine(); }

  fs::path SourcePath() override { return source_; }
  void ShowProgress(bool visible) override {
    if (visible) start_ = Clock::now();
    else ClearLine();
  }
  void SetProgress(int position) override {
    if (!show_progress_ || position == position_) return;
    position_ = position;
    if (Clock::now() - start_ < std::chrono::milliseconds(500)) return;
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", position);
    WriteText(err_, "\r" + PathText::ToUtf8(source_) + ": " + percent);
    std::fflush(err_);
    drawn_ = true;
  }
  void SetStatus(std::string_view) override {}

 private:
  void ClearLine() {
    if (!drawn_) return;
    WriteText(err_, "\r\x1b[K");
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

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CLI::App app("Converts calendar data files (.rpk, code page 932) into scheduling data files (.kvd).\n"
               "Each FILE is written beside itself with the extension .kvd.",
               kProgram);
  std::vector<std::string> files;
  std::string output;
  bool quiet = false;
  // "/q" is a file name, not --quiet, on every system.
  app.allow_windows_style_options(false);
  app.add_option("FILE", files, "source files to convert")->required();
  app.add_option("-o,--output", output, "write to PATH instead (one FILE only); '-' for standard output")
      ->type_name("PATH");
  app.add_flag("-q,--quiet", quiet, "say nothing about files whose result is empty");
  app.set_version_flag("--version", std::string(kProgram) + " " + rpk_version::kFileVersion);

  std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
  try {
    app.parse(reversed);
    if (!output.empty() && files.size() != 1) {
      throw CLI::ValidationError("--output", "takes exactly one FILE");
    }
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::fprintf(out, "%s\n", app.version().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    WriteText(err, std::string(kProgram) + ": " + e.what() + "\nUsage: " + kProgram +
                       " [-q] [-o PATH] FILE...\nTry '" + kProgram + " --help' for more.\n");
    return 2;
  }

  const bool terminal = isatty(fileno(err)) == 1;
  int status = 0;
  for (const auto& file : files) {
    conversion::RunOptions options;
    if (output == "-") {
      options.stream = out;
    } else if (!output.empty()) {
      options.target_override = PathText::FromUtf8(output);
    }
    TerminalView view(PathText::FromUtf8(file), err, terminal);
    const auto result = conversion::RunConversion(view, options);
    switch (result.outcome) {
      case conversion::RunOutcome::kConverted:
        break;
      case conversion::RunOutcome::kNothingWritten:
        if (!quiet) WriteText(err, std::string(kProgram) + ": " + file + ": " + kEmptyResult + "\n");
        break;
      case conversion::RunOutcome::kMissingSource:
      case conversion::RunOutcome::kFailed:
        WriteText(err, std::string(kProgram) + ": " + file + ": " + result.message + "\n");
        status = 1;
        break;
    }
  }
  return status;
}

}  // namespace cli
