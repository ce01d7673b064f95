#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "Batch.h"
#include "Console.h"
#include "InterruptCleanup.h"
#include "PathText.h"
#include "Wildcards.h"
#include "rpk_version.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr char kJobsError[] = "-j (--jobs) の後に同時に変換するファイルの数を指定してください。";

// The number of files at once: 0 means one per processor.
std::optional<unsigned> ParseJobs(std::string_view text) {
  unsigned jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if (jobs == 0) jobs = std::max(1u, std::thread::hardware_concurrency());
  return std::min(jobs, TargetFiles::kMaxSavesAtOnce);
}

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
    if (std::string_view(e.what()).find("jobs") != std::string_view::npos) return kJobsError;
    return "-o (--output) の後に出力先のパスを指定してください。";
  }
  return std::string("コマンドラインを解釈できません: ") + e.what();
}

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CLI::App app(
      "カレンダーのデータファイル (.rpk、コードページ 932) をスケジュールのデータファイル (.kvd) "
      "に変換します。\n"
      "FILE ごとに、同じフォルダーに拡張子 .kvd の名前で書き込みます。\n"
      "FILE がフォルダーなら、その中の .rpk ファイル (大文字・小文字を問いません) "
      "を名前の順にすべて変換します。",
      kProgram);
  app.footer(
      "例: フォルダーをサブフォルダーごと移行する。まず何が起きるかを確かめ、"
      "それから編集済みの .kvd ファイルを残して 4 つずつ変換する。\n"
      "  rpk2kvd-cli -r -n カレンダー\n"
      "  rpk2kvd-cli -r --no-clobber -j 4 カレンダー");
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
  app.add_flag("-q,--quiet", quiet,
               "失敗のほかは何も表示しない "
               "(変換結果が空のファイル、スキップしたファイル、失敗のないまとめ)");
  BatchOptions batch;
  std::string jobs = "1";
  app.add_flag("-r,--recursive", batch.recursive, "フォルダーの中のサブフォルダーも変換する");
  app.add_flag("-n,--dry-run", batch.dry_run,
               "何も書き込まず、ファイルごとに何が起きるかを標準出力に表示する");
  app.add_flag("--no-clobber", batch.no_clobber,
               "既にある .kvd ファイルはそのままにしてスキップする");
  app.add_flag("--backup", batch.backup,
               "既にある .kvd ファイルを NAME.kvd.bak として残してから置き換える");
  app.add_option("-j,--jobs", jobs,
                 "N 個のファイルを同時に変換する (0 ならプロセッサーの数、既定は 1)")
      ->type_name("N");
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
    } else if (!output.empty() &&
               (files.size() != 1 || fs::is_directory(PathText::FromUtf8(files.front())))) {
      usage_error = "-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。";
    } else if (batch.no_clobber && batch.backup) {
      usage_error = "--no-clobber と --backup は同時に指定できません。";
    } else if (batch.dry_run && output == "-") {
      usage_error = "-n (--dry-run) と -o - は同時に指定できません。";
    } else if (const auto parsed = ParseJobs(jobs)) {
      batch.jobs = *parsed;
    } else {
      usage_error = "-j (--jobs) には 0 以上の整数を指定してください: " + jobs;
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
    WriteText(err,
              std::string(kProgram) + ": " + OneLine(usage_error) + "\n使い方: " + kProgram +
                  " [-q] [-r] [-n] [--no-clobber | --backup] [-j N] [-o PATH] FILE...\n詳しくは '" +
                  kProgram + " --help' を参照してください。\n");
    return 2;
  }

  const bool terminal = IsTerminal(err);
  batch.quiet = quiet;
  batch.terminal = terminal;
  batch.output = output;
  return RunBatch(files, batch, out, err);
}

}  // namespace cli
