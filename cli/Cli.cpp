#include "Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string_view>
#include <thread>

#include "Batch.h"
#include "CliTexts.h"
#include "Console.h"
#include "InterruptCleanup.h"
#include "PathText.h"
#include "Wildcards.h"
#include "rpk_version.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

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
    return texts::UnknownOptions(unknown);
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) return texts::kNoFile;
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    if (std::string_view(e.what()).find("jobs") != std::string_view::npos) return texts::kNoJobs;
    return texts::kNoOutputPath;
  }
  return texts::Unparsable(e.what());
}

// The names people write for each: "UTF-8", "utf8", "Shift_JIS", ...
std::optional<conversion::InputEncoding> ParseInputEncoding(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  using conversion::InputEncoding;
  if (folded == "utf8") return InputEncoding::kUtf8;
  if (folded == "utf16") return InputEncoding::kUtf16;
  if (folded == "cp932" || folded == "sjis" || folded == "shiftjis")
    return InputEncoding::kShiftJis;
  return std::nullopt;
}

}  // namespace

int Run(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  CLI::App app(texts::kDescription, kProgram);
  app.footer(texts::kFooter);
  auto formatter = app.get_formatter();
  formatter->label("Usage", texts::kUsageLabel);
  formatter->label("Positionals", texts::kArgumentsLabel);
  formatter->label("OPTIONS", texts::kOptionsLabel);
  // Display widths are not byte counts: no Japanese text left of the
  // descriptions, or their column would break.
  formatter->label("REQUIRED", "");
  app.option_defaults()->group(texts::kOptionsLabel);
  app.set_help_flag("-h,--help", texts::kHelpFlag);
  std::vector<std::string> files;
  std::string output;
  bool quiet = false;
  // "/q" is a file name, not --quiet, on every system.
  app.allow_windows_style_options(false);
  app.add_option("FILE", files, texts::kFileArgument)->required()->type_name("");
  const auto* output_option =
      app.add_option("-o,--output", output, texts::kOutputOption)->type_name("PATH");
  app.add_flag("-q,--quiet", quiet, texts::kQuietFlag);
  BatchOptions batch;
  std::string jobs = "1";
  app.add_flag("-r,--recursive", batch.recursive, texts::kRecursiveFlag);
  app.add_flag("-n,--dry-run", batch.dry_run, texts::kDryRunFlag);
  app.add_flag("--no-clobber", batch.no_clobber, texts::kNoClobberFlag);
  app.add_flag("--backup", batch.backup, texts::kBackupFlag);
  app.add_option("-j,--jobs", jobs, texts::kJobsOption)->type_name("N");
  std::string encoding;
  app.add_option("--input-encoding", encoding, texts::kInputEncodingOption)->type_name("ENCODING");
  app.set_version_flag("--version", std::string(kProgram) + " " + rpk_version::kFileVersion,
                       texts::kVersionFlag);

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
      usage_error = texts::kEmptyOutputPath;
    } else if (!output.empty() &&
               (files.size() != 1 || fs::is_directory(PathText::FromUtf8(files.front())))) {
      usage_error = texts::kOutputForOneFile;
    } else if (batch.no_clobber && batch.backup) {
      usage_error = texts::kNoClobberWithBackup;
    } else if (batch.dry_run && output == "-") {
      usage_error = texts::kDryRunToStandardOutput;
    } else if (const auto parsed = ParseJobs(jobs)) {
      batch.jobs = *parsed;
    } else {
      usage_error = texts::BadJobs(jobs);
    }
    if (usage_error.empty() && !encoding.empty()) {
      if (const auto parsed = ParseInputEncoding(encoding)) {
        batch.input_encoding = *parsed;
      } else {
        usage_error = texts::BadInputEncoding(encoding);
      }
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
    WriteText(err, texts::UsageError(OneLine(usage_error)));
    return 2;
  }

  const bool terminal = IsTerminal(err);
  batch.quiet = quiet;
  batch.terminal = terminal;
  batch.output = output;
  return RunBatch(files, batch, out, err);
}

}  // namespace cli
