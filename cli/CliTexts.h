// The command line's texts the user sees, in the product's own words (UTF-8):
// its help, its usage errors, the batch's messages, progress and summary.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ProgramName.h"

namespace cli {

// The command line's own name, in front of each of its messages.
inline const std::string kProgram = std::string(kProgramName) + "-cli";

namespace texts {

// The help.
inline constexpr char kDescription[] =
    "カレンダーのデータファイル (.rpk、コードページ 932) をスケジュールのデータファイル (.kvd) "
    "に変換します。\n"
    "FILE ごとに、同じフォルダーに拡張子 .kvd の名前で書き込みます。\n"
    "FILE がフォルダーなら、その中の .rpk ファイル (大文字・小文字を問いません) "
    "を名前の順にすべて変換します。";
// The command's name is spelled out here because a constexpr array cannot take in kProgram, a
// std::string built at run time. If the name changes, these lines must be changed by hand.
inline constexpr char kFooter[] =
    "例: フォルダーをサブフォルダーごと移行する。まず何が起きるかを確かめ、"
    "それから編集済みの .kvd ファイルを残して 4 つずつ変換する。\n"
    "  rpk2kvd-cli -r -n カレンダー\n"
    "  rpk2kvd-cli -r --no-clobber -j 4 カレンダー\n"
    "書き込む前に、保存先ごとに実際のファイル (リンクの先、大文字と小文字を区別しない"
    "ファイルシステムでは同じ名前) を調べて計画を立てる。保存先が同じファイルになる FILE "
    "が 2 つ以上あれば、最初の 1 つだけを変換し、残りは失敗にする。既に変換結果と同じ内容の "
    ".kvd ファイルは書き換えない (スキップに数える)。";
inline constexpr char kUsageLabel[] = "使い方";
inline constexpr char kArgumentsLabel[] = "引数";
// Serves twice in Cli.cpp, as the formatter's label and as the group the options are put in.
inline constexpr char kOptionsLabel[] = "オプション";
inline constexpr char kHelpFlag[] = "この説明を表示して終了する";
inline constexpr char kFileArgument[] = "変換するファイル";
inline constexpr char kOutputOption[] =
    "FILE の横ではなく PATH に書き込む (FILE は 1 つだけ)。'-' なら標準出力へ";
inline constexpr char kQuietFlag[] =
    "失敗のほかは何も表示しない "
    "(変換結果が空のファイル、スキップしたファイル、失敗のないまとめ)";
inline constexpr char kRecursiveFlag[] = "フォルダーの中のサブフォルダーも変換する";
inline constexpr char kDryRunFlag[] =
    "何も書き込まず、変換の計画 (ファイルごとに何が起きるか) を標準出力に表示する。"
    "まとめと終了コードは実際の変換と同じ (違うのは、ディスクの空き不足や入出力エラーなど"
    "書き込んで初めて分かる失敗と、その間にほかのプログラムが変えたものだけ)";
inline constexpr char kNoClobberFlag[] =
    "既にある .kvd ファイルは (変換中にできたものも) そのままにしてスキップする";
inline constexpr char kBackupFlag[] =
    "既にある .kvd ファイルをバックアップとして残してから置き換える。名前は NAME.kvd.bak、"
    "それが既にあれば NAME.kvd.bak.001、.002 … (名前の順が作った順)。"
    "前のバックアップは置き換えない";
// The 0 is resolved in ParseJobs, which falls back to 1 if the number of processors is unknown.
inline constexpr char kJobsOption[] =
    "N 個のファイルを同時に変換する (0 ならプロセッサーの数、既定は 1)。"
    "開けるファイルの数の上限 (ulimit -n) に収まる数まで";
inline constexpr char kVersionFlag[] = "バージョンを表示して終了する";

// Usage errors.
inline constexpr char kNoFile[] = "変換するファイルを指定してください。";
// For an -o that ends the command line. An -o followed by an empty argument gets kEmptyOutputPath
// instead.
inline constexpr char kNoOutputPath[] = "-o (--output) の後に出力先のパスを指定してください。";
inline constexpr char kNoJobs[] =
    "-j (--jobs) の後に同時に変換するファイルの数を指定してください。";
inline constexpr char kEmptyOutputPath[] = "-o (--output) の出力先のパスが空です。";
// Also shown when the single FILE is a folder, since a folder can hold many sources.
inline constexpr char kOutputForOneFile[] =
    "-o (--output) を使うときは、変換するファイルを 1 つだけ指定してください。";
inline constexpr char kNoClobberWithBackup[] = "--no-clobber と --backup は同時に指定できません。";
inline constexpr char kDryRunToStandardOutput[] = "-n (--dry-run) と -o - は同時に指定できません。";

// Each name brings its own leading space, so "-x" and "--foo" end the text as ": -x --foo".
inline std::string UnknownOptions(const std::vector<std::string>& options) {
  std::string text = "使えないオプションです:";
  for (const auto& option : options) text += " " + option;
  return text;
}
// The last resort: `reason` is the parser's own wording, used only when no text above explains the
// error.
inline std::string Unparsable(std::string_view reason) {
  return "コマンドラインを解釈できません: " + std::string(reason);
}
// Repeats the value as typed. ParseJobs rejects an empty value, trailing characters as in "4x",
// and numbers too large for an unsigned.
inline std::string BadJobs(std::string_view jobs) {
  return "-j (--jobs) には 0 以上の整数を指定してください: " + std::string(jobs);
}
// A usage error (one line) with the short usage after it.
inline std::string UsageError(std::string_view error) {
  // `error` must already be a single line; Run passes it through OneLine, as it can repeat what
  // the user typed. The closing newline is included, so the text is written as it stands.
  return kProgram + ": " + std::string(error) + "\n使い方: " + kProgram +
         " [-q] [-r] [-n] [--no-clobber | --backup] [-j N] [-o PATH] FILE...\n詳しくは '" +
         kProgram + " --help' を参照してください。\n";
}

// A batch's messages. TARGET and FOLDER are the names as shown.
inline constexpr char kEmptyResult[] = "変換結果が空のため、ファイルは書き込みませんでした";
inline constexpr char kNoSources[] = "変換するファイル (.rpk) がありません";
// The reason follows the full stop directly, so it has to be a sentence of its own.
inline std::string UnreadableFolder(std::string_view folder, std::string_view reason) {
  return "フォルダー " + std::string(folder) + " を読み込めません。" + std::string(reason);
}
inline std::string Skipped(std::string_view target) {
  return "ファイル \"" + std::string(target) + "\" は既にあるため、変換しませんでした";
}

inline std::string Unchanged(std::string_view target) {
  return "ファイル \"" + std::string(target) +
         "\" は既に変換結果と同じ内容のため、書き込みませんでした";
}
// Two sources whose results would go to one file: only the first is
// converted.
inline std::string Conflict(std::string_view target, std::string_view first) {
  // `first` is the source that comes earlier in the plan. Where case matters in names, a.rpk and
  // a.RPK in one folder both lead to a.kvd, and the later one gets this message.
  return "\"" + std::string(target) + "\" には先に \"" + std::string(first) +
         "\" の変換結果を書き込むため、変換しませんでした (1 つのファイルに書き込むのは、"
         "そこを出力先とする最初のファイルだけです)";
}

// What a dry run says a file would come to.
inline constexpr char kWouldWriteNothing[] = "変換結果が空のため、ファイルは書き込みません";
// The dry run's texts say what will happen, where Skipped and Unchanged above say what did.
inline std::string WouldSkip(std::string_view target) {
  return "\"" + std::string(target) + "\" は既にあるため、変換しません";
}
// The line count is known because a dry run does convert, in memory.
inline std::string WouldCreate(std::string_view target, std::size_t lines) {
  return "\"" + std::string(target) + "\" を作成します (" + std::to_string(lines) + " 行)";
}
inline std::string WouldReplace(std::string_view target, std::size_t lines) {
  return "\"" + std::string(target) + "\" を置き換えます (" + std::to_string(lines) + " 行)";
}
// `backup` is the name chosen in the plan, before anything is written.
inline std::string WouldReplaceKeeping(std::string_view target, std::size_t lines,
                                       std::string_view backup) {
  return "\"" + std::string(target) + "\" を置き換えます (" + std::to_string(lines) +
         " 行、元のファイルは \"" + std::string(backup) + "\" に残します)";
}
inline std::string WouldStayUnchanged(std::string_view target) {
  return "\"" + std::string(target) + "\" は変換結果と同じ内容のため、そのままにします";
}
// Wraps the message a real run would show for the failure, so both give the same reason.
inline std::string WouldFail(std::string_view message) {
  return "失敗します: " + std::string(message);
}

// A batch's progress line (without the terminal's control codes) and its
// summary.
inline std::string Progress(std::size_t done, std::size_t all, std::string_view file,
                            std::string_view percent) {
  // `percent` arrives padded and with its sign: 3 of 10 done and a.rpk at 42 read "3/10 件完了
  // a.rpk:  42%". `file` must hold no line break, or the redraw in place would leave pieces
  // behind.
  return std::to_string(done) + "/" + std::to_string(all) + " 件完了  " + std::string(file) + ": " +
         std::string(percent);
}
// Takes the totals by CountOf's rules, so an empty result is among the converted and an unchanged
// target among the skipped. Ends with its own newline, unlike Progress.
inline std::string Summary(std::size_t converted, std::size_t skipped, std::size_t failed) {
  return kProgram + ": 変換 " + std::to_string(converted) + " 件、スキップ " +
         std::to_string(skipped) + " 件、失敗 " + std::to_string(failed) + " 件\n";
}

}  // namespace texts

}  // namespace cli
