// The texts the main window shows beyond its stored layout, in the
// product's own words (UTF-8). PATH is a file's full path as shown.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace app::texts {

// The status line after a run that did not end with its target saved.
inline constexpr char kNotCompleted[] = "変換は完了しませんでした";
inline constexpr char kStopped[] = "変換を中止しました";
inline constexpr char kReplaceCancelled[] = "変換結果は保存しませんでした";
// The target already held the same bytes: it was not rewritten.
inline constexpr char kUnchanged[] = "変換完了！ (変換先は同じ内容のため、書き換えていません)";

// The question before an existing target that differs is replaced.
inline std::string ReplaceQuestion(std::string_view path) {
  return "ファイル \"" + std::string(path) +
         "\" は既にあり、変換結果と内容が異なります。置き換えますか？";
}
inline constexpr char kReplace[] = "置き換える";
inline constexpr char kReplaceKeepingBackup[] = "バックアップを残して置き換える";
inline constexpr char kCancel[] = "キャンセル";

// A source saved in UTF-8 or UTF-16 (an editor's "save"), which would be
// mangled as Shift-JIS: converted from that encoding only when asked.
inline std::string OtherEncodingQuestion(std::string_view path, std::string_view encoding) {
  return "ファイル " + std::string(path) + " は Shift-JIS ではなく " + std::string(encoding) +
         " で保存されています (メモ帳などで保存し直したファイル)。" + std::string(encoding) +
         " から変換しますか？";
}
inline std::string ConvertFrom(std::string_view encoding) {
  return std::string(encoding) + " から変換する";
}

// The close box during a run.
inline constexpr char kStopAndClose[] = "変換中です。変換を中止して閉じますか？";
inline constexpr char kStopAndCloseYes[] = "中止して閉じる";
inline constexpr char kContinue[] = "続ける";

// Many files: the question asked once for all, before any is converted,
// when existing targets differ from their results.
inline std::string ReplaceManyQuestion(std::size_t differing, std::size_t identical) {
  std::string text = "変換結果と内容が異なる変換先のファイルが既に " + std::to_string(differing) +
                     " 件あります。どうしますか？";
  if (identical > 0) {
    text += " (同じ内容のもの " + std::to_string(identical) + " 件は、そのままにします)";
  }
  return text;
}
inline constexpr char kSkipExisting[] = "既にあるものは変換しない";

// Where a run of many files is, and what each file came to.
inline std::string BatchPosition(std::size_t number, std::size_t all, std::string_view file) {
  return std::to_string(number) + "/" + std::to_string(all) + " 件 変換中: " + std::string(file);
}
// Before the question: the existing targets compared with their results.
inline std::string BatchCheckPosition(std::size_t number, std::size_t all, std::string_view file) {
  return std::to_string(number) + "/" + std::to_string(all) +
         " 件 変換先と比較中: " + std::string(file);
}
inline std::string Converted(std::size_t lines) {
  return "変換しました (" + std::to_string(lines) + " 行)";
}
inline constexpr char kNotConvertedStopped[] = "中止したため、変換しませんでした";
inline std::string ResultLine(std::string_view source, std::string_view result) {
  return std::string(source) + ": " + std::string(result);
}
// The same counts as the command line's summary.
inline std::string Summary(std::size_t converted, std::size_t skipped, std::size_t failed) {
  return "変換 " + std::to_string(converted) + " 件、スキップ " + std::to_string(skipped) +
         " 件、失敗 " + std::to_string(failed) + " 件";
}
inline constexpr char kStoppedBefore[] = "中止しました。";

}  // namespace app::texts
