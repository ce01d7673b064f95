/*
 * Loads a file's version resource once, in the constructor, and builds the string table key from
 * the first language and code page pair in it. Later queries read from that kept block, and each
 * one overwrites the shared FValue and FValueLen. VerInfo is null before Initialize and after
 * Finalize.
 */
#include "VerInfos.h"

#include <cstdio>
#include <cstring>

#include "System.h"
#include "VersionInfo.h"

namespace VerInfos {

constinit std::unique_ptr<TVerInfo> VerInfo;

namespace {

std::string Hex4(const unsigned char* word) {
  char text[8];
  // Low byte first: the bytes 11 04 give "0411".
  std::snprintf(text, sizeof text, "%.4X", static_cast<unsigned>(word[0] | (word[1] << 8)));
  return text;
}

}  // namespace

TVerInfo::TVerInfo(const std::filesystem::path& FileName) {
  const std::filesystem::path file = FileName.empty() ? platform::ExecutablePath() : FileName;
  std::uint32_t handle = 0;
  FSize = platform::GetFileVersionInfoSizeA(file, &handle);
  if (FSize == 0) return;
  FData = std::make_unique<unsigned char[]>(FSize);
  // A block that could not be read is dropped, so that no query looks at it.
  if (!platform::GetFileVersionInfoA(file, handle, FSize, FData.get())) {
    FData.reset();
    return;
  }
  if (!platform::VerQueryValueA(FData.get(), "\\VarFileInfo\\Translation", &FValue, &FValueLen)) {
    return;
  }
  // A table too short for one (language, code page) pair counts as none
  // rather than reading past its end.
  if (FValueLen < 4) return;
  const auto* entry = static_cast<const unsigned char*>(FValue);
  FLang = Hex4(entry);
  FValue = entry + 2;
  FCodePage = Hex4(entry + 2);
}

TVerInfo::~TVerInfo() = default;

std::string TVerInfo::GetValue(const std::string& SubBlock) {
  std::string result;
  // FSize stays nonzero after a failed read, so FData is checked as well.
  if (FSize == 0 || !FData) return result;
  if (!platform::VerQueryValueA(FData.get(), SubBlock, &FValue, &FValueLen)) return result;
  if (FValueLen == 0) return result;
  const auto* value = static_cast<const char*>(FValue);
  // The text ends at the first NUL, or at the reported length when there is none.
  const void* nul = std::memchr(value, 0, FValueLen);
  result.assign(value, nul ? static_cast<const char*>(nul) : value + FValueLen);
  // Control characters count as blank too. Without the cast, bytes from 0x80 up would be negative
  // where char is signed, and be trimmed.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t begin = 0;
  std::size_t end = result.size();
  while (begin < end && blank(result[begin])) ++begin;
  while (end > begin && blank(result[end - 1])) --end;
  return result.substr(begin, end - begin);
}

std::string TVerInfo::FileVersion() {
  return GetValue("\\StringFileInfo\\" + FLang + FCodePage + "\\FileVersion");
}

void Initialize() { VerInfo = std::make_unique<TVerInfo>(); }

void Finalize() { VerInfo.reset(); }

}  // namespace VerInfos
