// VerInfos: the version information of a file, by default of the running
// executable, entry by entry as trimmed text.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace VerInfos {

// Reads the whole block once, at construction. Not for concurrent use: every
// query rewrites FValue and FValueLen.
class TVerInfo {
 public:
  // An empty FileName stands for the running executable. A file without
  // version information (or one that does not exist) is no failure: every
  // query of it then yields empty text.
  explicit TVerInfo(const std::filesystem::path& FileName = {});
  virtual ~TVerInfo();

  TVerInfo(const TVerInfo&) = delete;
  TVerInfo& operator=(const TVerInfo&) = delete;

  // The entry at SubBlock, such as "\StringFileInfo\041103A4\CompanyName",
  // up to its first NUL, without leading and trailing bytes of 32 or less;
  // empty when there is none.
  std::string GetValue(const std::string& SubBlock);

  // The FileVersion entry of the first translation's string table.
  std::string FileVersion();

  // Where the last successful query found its value; after construction the
  // second word of the first translation entry.
  const void* FValue = nullptr;
  std::uint32_t FValueLen = 0;             // length the last query reported
  std::uint32_t FSize = 0;                 // 0 when the file has no version information
  std::unique_ptr<unsigned char[]> FData;  // none unless the block was read
  std::string FLang;                       // such as "0411"; empty without a translation table
  std::string FCodePage;                   // such as "03A4"; empty without a translation table
};

// The running executable's; null before start-up and after shutdown.
extern constinit std::unique_ptr<TVerInfo> VerInfo;

// Start-up: creates VerInfo.
void Initialize();

// Shutdown: destroys VerInfo.
void Finalize();

}  // namespace VerInfos
