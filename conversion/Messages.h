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
// A source saved in another encoding (an editor's UTF-8 or UTF-16): the rules
// would mangle it, so it is refused, with the way to convert it anyway.
inline std::string OtherEncoding(std::string_view path, std::string_view encoding,
                                 std::string_view option) {
  return "ファイル " + std::string(path) + " は Shift-JIS ではなく " + std::string(encoding) +
         " で保存されているため、変換しません。" + std::string(encoding) +
         " から変換するには --input-encoding " + std::string(option) + " を指定してください。";
}
inline std::string NotInEncoding(std::string_view path, std::size_t line,
                                 std::string_view encoding) {
  return "ファイル " + std::string(path) + " の " + std::to_string(line) + " 行目は " +
         std::string(encoding) + " として読めません。";
}
inline std::string NotInShiftJis(std::string_view path, std::size_t line,
                                 std::string_view character) {
  return "ファイル " + std::string(path) + " の " + std::to_string(line) + " 行目の文字「" +
         std::string(character) + "」は Shift-JIS (CP932) にないため、変換できません。";
}
inline std::string ListIndexOutOfRange(int index) {
  return "リストのインデックスが範囲を超えています (" + std::to_string(index) + ")";
}

}  // namespace conversion::messages
