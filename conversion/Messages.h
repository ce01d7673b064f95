// Texts the user sees, in the product's own words (UTF-8).
#pragma once

namespace conversion::messages {

inline constexpr char kMissingFile[] = "ファイルがありません";
inline constexpr char kCompleted[] = "変換完了！";
inline constexpr char kOutOfMemory[] = "メモリが不足しています。";

}  // namespace conversion::messages
