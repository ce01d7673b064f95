#include "TargetFile.h"

#include <cerrno>
#include <cstring>
#include <random>

#include "Messages.h"
#include "PathText.h"

namespace conversion {

namespace {

namespace fs = std::filesystem;

// Until the Windows target file replaces this.
std::FILE* OpenFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  return _wfopen(path.c_str(), std::wstring(mode, mode + std::strlen(mode)).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

std::string FullPath(const fs::path& path) {
  std::error_code ec;
  const fs::path full = fs::absolute(path, ec);
  return PathText::ToUtf8(ec ? path : full);
}

}  // namespace

TargetFile::TargetFile(fs::path path)
    : path_(std::move(path)), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

TargetFile::~TargetFile() {
  if (file_ != nullptr) std::fclose(file_);
  if (!committed_ && !temporary_.empty()) {
    std::error_code ec;
    fs::remove(temporary_, ec);
  }
}

void TargetFile::FailCreate(int error) const {
  throw WriteError("ファイル \"" + FullPath(path_) + "\" を作成できません。" + std::strerror(error));
}

void TargetFile::FailWrite() { throw WriteError(messages::kStreamWrite); }

void TargetFile::Open() {
  std::error_code ec;
  final_ = path_;
  // Replace the file a link points to, not the link.
  if (fs::is_symlink(path_, ec)) {
    final_ = fs::weakly_canonical(path_, ec);
    if (ec) final_ = path_;
  }
  const fs::file_status status = fs::status(final_, ec);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    // A device or pipe is written in place; it cannot be replaced by a rename.
    file_ = OpenFile(final_, "wb");
    if (file_ == nullptr) FailCreate(errno);
    return;
  }
  if (fs::exists(status)) {
    // A write-protected target stays protected: the rename must not get round it.
    std::FILE* probe = OpenFile(final_, "r+b");
    if (probe == nullptr) FailCreate(errno);
    std::fclose(probe);
    keep_permissions_ = true;
    permissions_ = status.permissions();
  }
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = final_;
    candidate += ".tmp" + std::to_string(random() % 1000000);
    file_ = OpenFile(candidate, "wbx");
    if (file_ != nullptr) {
      temporary_ = std::move(candidate);
      return;
    }
    if (errno != EEXIST) FailCreate(errno);
  }
  FailCreate(EEXIST);
}

void TargetFile::Flush() {
  if (used_ == 0) return;
  if (file_ == nullptr) Open();
  if (std::fwrite(buffer_.get(), 1, used_, file_) != used_) FailWrite();
  used_ = 0;
}

void TargetFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (used_ + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() > kBufferSize) {
      if (file_ == nullptr) Open();
      if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) FailWrite();
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool TargetFile::Commit() {
  Flush();
  if (file_ == nullptr) return false;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  if (std::fclose(file) != 0 || !flushed) FailWrite();
  if (temporary_.empty()) {
    committed_ = true;
    return true;
  }
  std::error_code ec;
  if (keep_permissions_) fs::permissions(temporary_, permissions_, ec);
  fs::rename(temporary_, final_, ec);
  if (ec) FailCreate(ec.value());
  committed_ = true;
  return true;
}

}  // namespace conversion
