// The texts the window layer shows, in the product's own words (UTF-8).
#pragma once

#include <cstddef>
#include <string>

namespace platform::texts {

inline constexpr char kErrorCaption[] = "エラー";
// In front of the reason when start-up fails.
inline constexpr char kStartupFailed[] = "起動できませんでした: ";
inline constexpr char kNoDisplaySet[] = "画面を開けません (DISPLAY が設定されていません)";
// Around the display's name when its X server does not answer.
inline constexpr char kDisplayUnreachableBefore[] = "画面を開けません (ディスプレイ \"";
inline constexpr char kDisplayUnreachableAfter[] = "\" に接続できません)";
inline constexpr char kNoWindowClass[] = "ウィンドウクラスを登録できません";
inline constexpr char kNoWindow[] = "ウィンドウを作成できません";
inline constexpr char kNoControl[] = "コントロールを作成できません";
// The type column of a folder in the open-file dialog's list.
inline constexpr char kFolderType[] = "フォルダー";
// More files chosen at once than the open-file dialog can hand over.
inline constexpr char kTooManyFiles[] =
    "選んだファイルが多すぎます。フォルダーごと選ぶか、何回かに分けて選んでください。";

// The buttons of the result list of a many-file run.
inline constexpr char kOpenFolder[] = "フォルダーを開く";
inline constexpr char kCopyList[] = "一覧をコピー";
inline constexpr char kClose[] = "閉じる";
// Under a list shown in part.
inline std::string MoreLines(std::size_t count) {
  return "ほか " + std::to_string(count) + " 件 (「一覧をコピー」で全体をコピーできます)";
}

}  // namespace platform::texts
