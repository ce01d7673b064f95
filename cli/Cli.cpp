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
  return jobs;
}

// Stands for "the command line ended here": a value no command line can hold
// (arguments end at their first NUL), so an option that receives it was
// given last, without its value.
const std::string kEnd(1, '\0');

// The user reads our texts, never the parser's English ones, so the message
// comes from what the parser was left with: the options it could not place,
// the option that received the end, an option given more than once.
// Unknown options are named first, as whatever follows them was misread.
std::string UsageErrorText(const CLI::App& app) {
  if (app.remaining_size() > 0) {
    // What it left is the unknown options and "--", the end of the options.
    auto unknown = app.remaining();
    std::erase(unknown, "--");
    return texts::UnknownOptions(unknown);
  }
  const auto* output = app.get_option("--output");
  const auto* jobs = app.get_option("--jobs");
  const auto given_last = [](const CLI::Option* option) {
    return option->count() > 0 && option->results().back() == kEnd;
  };
  if (given_last(output)) return texts::kNoOutputPath;
  if (given_last(jobs)) return texts::kNoJobs;
  if (output->count() > 1) return texts::GivenTwice(texts::kOutputOptionName);
  if (jobs->count() > 1) return texts::GivenTwice(texts::kJobsOptionName);
  return {};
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
  // An option given twice and the values are checked after parsing, where it
  // is known which option they belong to.
  app.add_option("FILE", files, texts::kFileArgument)->required()->type_name("");
  const auto* output_option = app.add_option("-o,--output", output, texts::kOutputOption)
                                  ->type_name("PATH")
                                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_flag("-q,--quiet", quiet, texts::kQuietFlag);
  BatchOptions batch;
  std::string jobs = "1";
  app.add_flag("-r,--recursive", batch.recursive, texts::kRecursiveFlag);
  app.add_flag("-n,--dry-run", batch.dry_run, texts::kDryRunFlag);
  app.add_flag("--no-clobber", batch.no_clobber, texts::kNoClobberFlag);
  app.add_flag("--backup", batch.backup, texts::kBackupFlag);
  app.add_option("-j,--jobs", jobs, texts::kJobsOption)
      ->type_name("N")
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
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
  // The parser takes the arguments last first; the end marker goes after the
  // last one.
  std::vector<std::string> reversed(args.rbegin(), args.rend() - (args.empty() ? 0 : 1));
  reversed.insert(reversed.begin(), kEnd);
  std::string usage_error;
  try {
    app.parse(reversed);
    if (!files.empty() && files.back() == kEnd) files.pop_back();
    files = ExpandWildcards(files);
    if (auto parse_error = UsageErrorText(app); !parse_error.empty()) {
      usage_error = std::move(parse_error);
    } else if (files.empty()) {
      // Only the end marker came.
      usage_error = texts::kNoFile;
    } else if (output_option->count() > 0 && output.empty()) {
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
    usage_error = UsageErrorText(app);
    if (!usage_error.empty()) {
      // An unknown option or a missing value explains the parser's error.
    } else if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
      usage_error = texts::kNoFile;
    } else {
      usage_error = texts::Unparsable(e.what());
    }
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
