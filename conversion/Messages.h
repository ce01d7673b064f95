// Texts the user sees, in the product's own words (UTF-8).
#pragma once

namespace conversion::messages {

inline constexpr char kMissingFile[] = "ファイルがありません";
inline constexpr char kCompleted[] = "変換完了！";

}  // namespace conversion::messages
