// The library's texts the user sees, in the product's own words (UTF-8).
// PATH is a file's full path as shown, REASON the system's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace LibTexts {

// Failures without a message of ours (FailureText).
inline constexpr char kOutOfMemory[] = "メモリが不足しています。";
inline constexpr char kUnknown[] = "不明なエラーが発生しました";
inline constexpr char kInternal[] = "プログラムの内部エラーが発生しました。";

// The process or the system has no descriptor left: said in our words, since
// a library's own text (if any) is English and may name another cause.
inline constexpr char kTooManyOpenFiles[] =
    "開いているファイルが多すぎます。同時に変換するファイルの数 (-j) "
    "を減らすか、開けるファイルの数の上限を上げてください。";

// Reading a source.
inline std::string CannotOpen(std::string_view path, std::string_view reason) {
  return "ファイル " + std::string(path) + " は開けません。 " + std::string(reason);
}
inline std::string NulCharacter(std::string_view path, std::size_t offset) {
  return "ファイル " + std::string(path) + " のオフセット " + std::to_string(offset) +
         " に NUL 文字があり、その後ろのデータが失われるため読み込めません。";
}

// An interrupt (Ctrl-C) ended the run.
inline constexpr char kInterrupted[] = "中断しました";

// Writing a target.
inline constexpr char kWriteError[] = "ストリームへの書き込みエラー";
inline std::string CannotCreate(std::string_view path, std::string_view reason) {
  return "ファイル \"" + std::string(path) + "\" を作成できません。" + std::string(reason);
}

}  // namespace LibTexts
