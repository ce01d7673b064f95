// Texts the user sees, in the product's own words (UTF-8).
#pragma once

namespace conversion::messages {

inline constexpr char kMissingFile[] = "ファイルがありません";
inline constexpr char kCompleted[] = "変換完了！";
// printf-style: the list index.
inline constexpr char kListIndex[] = "リストのインデックスが範囲を超えています (%d)";
// printf-style: full path, then the system's reason.
inline constexpr char kFileOpen[] = "ファイル %s は開けません。 %s ";
inline constexpr char kFileCreate[] = "ファイル \"%s\" を作成できません。%s";
inline constexpr char kStreamWrite[] = "ストリームへの書き込みエラー";

}  // namespace conversion::messages
