#include "Cli.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "Console.h"
#include "ConversionRun.h"
#include "PathText.h"
#include "ProgramName.h"
#include "Wildcards.h"
#include "rpk_version.h"

namespace cli {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kProgram = std::string(kProgramName) + "-cli";
constexpr char kEmptyResult[] = "変換結果が空のため、ファイルは書き込みませんでした";

// A name or message with a line break in it would split its line: control
// characters are shown as escapes instead.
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

void Report(std::FILE* err, std::string_view file, std::string_view text) {
  WriteText(err, std::string(kProgram) + ": " + OneLine(file) + ": " + OneLine(text) + "\n");
}

// Progress on a terminal, for files that take a while: shown from about half
// a second on, redrawn only when the percentage changes.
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
    char percent[8];
    std::snprintf(percent, sizeof percent, "%3d%%", position);
    WriteText(err_, "\r" + OneLine(PathText::ToUtf8(source_)) + ": " + percent);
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

// The texts of the parser's usage errors are its own English ones; the user
// reads these instead.
// An unknown option is named first: the parser checks for a missing FILE
// before it looks at what it could not place.
std::string UsageErrorText(const CLI::ParseError& e, const CLI::App& app) {
  if (const auto unknown = app.remaining(); !unknown.empty()) {
    std::string text = "使えないオプションです:";
    for (const auto& arg : unknown) text += " " + arg;
    return text;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr)
    return "変換するファイルを指定してください。";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return "-o (--output) の後に出力先のパスを指定してください。";
  }
  return std::string("コマンドラインを解釈できません: ") + e.what();
}

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "カレンダーのデータファイル (.rpk、コードページ 932) をスケジュールのデータファイル (.kvd) "
      "に変換します。\n"
      "FILE ごとに、同じフォルダーに拡張子 .kvd の名前で書き込みます。",
      kProgram);
  auto formatter = app.get_formatter();
  formatter->label("Usage", "使い方");
  formatter->label("Positionals", "引数");
  formatter->label("OPTIONS", "オプション");
  // Display widths are not byte counts: no Japanese text left of the
  // descriptions, or their column would break.
  formatter->label("REQUIRED", "");
  app.option_defaults()->group("オプション");
  app.set_help_flag("-h,--help", "この説明を表示して終了する");
  std::vector<std::string> files;
  std::string output;
  bool quiet = false;
  // "/q" is a file name, not --quiet, on every system.
  app.allow_windows_style_options(false);
  app.add_option("FILE", files, "変換するファイル")->required()->type_name("");
  const auto* output_option =
      app.add_option("-o,--output", output,
                     "FILE の横ではなく PATH に書き込む (FILE は 1 つだけ)。'-' なら標準出力へ")
          ->type_name("PATH");
  app.add_flag("-q,--quiet", quiet, "変換結果が空のファイルについて何も表示しない");
  app.set_version_flag("--version", std::string(kProgram) + " " + rpk_version::kFileVersion,
                       "バージョンを表示して終了する");

  for (std::size_t i = 1; i < args.size(); ++i) {
    if (AsksForHelp(args[i])) {
      WriteText(out, app.help());
      return 0;
    }
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
  std::string usage_error;
  try {
    app.parse(reversed);
    files = ExpandWildcards(files);
    if (output_option->count() > 0 && output.empty()) {
      usage_error = "-o (--output) の出力先のパスが空です。";
    } else if (!output.empty() && files.size() != 1) {
      usage_error = "-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。";
    }
  } catch (const CLI::CallForHelp&) {
    WriteText(out, app.help());
    return 0;
  } catch (const CLI::CallForVersion&) {
    WriteText(out, app.version() + "\n");
    return 0;
  } catch (const CLI::ParseError& e) {
    usage_error = UsageErrorText(e, app);
  }
  if (!usage_error.empty()) {
    WriteText(err, std::string(kProgram) + ": " + OneLine(usage_error) + "\n使い方: " + kProgram +
                       " [-q] [-o PATH] FILE...\n詳しくは '" + kProgram +
                       " --help' を参照してください。\n");
    return 2;
  }

  const bool terminal = IsTerminal(err);
  int status = 0;
  for (const auto& file : files) {
    conversion::RunOptions options;
    if (output == "-") {
      std::fflush(out);  // the bytes go past its buffer
      options.target_descriptor = fileno(out);
    } else if (!output.empty()) {
      options.target_override = PathText::FromUtf8(output);
    }
    TerminalView view(PathText::FromUtf8(file), err, terminal);
    const auto result = conversion::RunConversion(view, options);
    switch (result.outcome) {
      case conversion::RunOutcome::kConverted:
        break;
      case conversion::RunOutcome::kNothingWritten:
        if (!quiet) Report(err, file, kEmptyResult);
        break;
      case conversion::RunOutcome::kMissingSource:
      case conversion::RunOutcome::kFailed:
        Report(err, file, result.message);
        status = 1;
        break;
    }
  }
  return status;
}

}  // namespace cli
