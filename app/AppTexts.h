// The texts the main window shows beyond its stored layout, in the
// product's own words (UTF-8). PATH is a file's full path as shown.
#pragma once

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

// The close box during a run.
inline constexpr char kStopAndClose[] = "変換中です。変換を中止して閉じますか？";
inline constexpr char kStopAndCloseYes[] = "中止して閉じる";
inline constexpr char kContinue[] = "続ける";

}  // namespace app::texts
