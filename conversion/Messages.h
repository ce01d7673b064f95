// Texts the user sees, in the product's own words (UTF-8). PATH is a file's
// full path as shown.
#pragma once

#include <string>
#include <string_view>

namespace conversion::messages {

inline constexpr char kMissingFile[] = "ファイルがありません";
inline constexpr char kCompleted[] = "変換完了！";

inline std::string Changed(std::string_view path) {
  return "ファイル " + std::string(path) + " は変換中に変更されました。";
}
inline std::string NotRegular(std::string_view path) {
  return "ファイル " + std::string(path) + " は通常のファイルではないため、変換できません。";
}
inline std::string SameFile(std::string_view target) {
  return "ファイル \"" + std::string(target) +
         "\" は変換元と同じファイルのため、変換結果で上書きできません。";
}
inline std::string ListIndexOutOfRange(int index) {
  return "リストのインデックスが範囲を超えています (" + std::to_string(index) + ")";
}

}  // namespace conversion::messages
