#include "TargetOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "Messages.h"
#include "TargetFile.h"
#include "TextLines.h"

namespace conversion {

namespace {

namespace fs = std::filesystem;

class PosixOutput : public TargetOutput {
 public:
  explicit PosixOutput(fs::path path) : path_(std::move(path)) {}

  ~PosixOutput() override {
    if (file_ != nullptr) std::fclose(file_);
    if (!committed_ && !temporary_.empty()) {
      std::error_code ec;
      fs::remove(temporary_, ec);
    }
  }

  void Write(const char* data, std::size_t size) override {
    if (file_ == nullptr) Open();
    if (std::fwrite(data, 1, size, file_) != size) FailWrite();
  }

  bool Commit() override {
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

 private:
  [[noreturn]] void FailCreate(int error) const {
    throw WriteError("ファイル \"" + TextLines::FullPathText(path_) + "\" を作成できません。" +
                     std::strerror(error));
  }

  [[noreturn]] static void FailWrite() { throw WriteError(messages::kStreamWrite); }

  void Open() {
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
      file_ = std::fopen(final_.c_str(), "wb");
      if (file_ == nullptr) FailCreate(errno);
      return;
    }
    if (fs::exists(status)) {
      // A write-protected target stays protected: the rename must not get round it.
      std::FILE* probe = std::fopen(final_.c_str(), "r+b");
      if (probe == nullptr) FailCreate(errno);
      std::fclose(probe);
      keep_permissions_ = true;
      permissions_ = status.permissions();
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      fs::path candidate = final_;
      candidate += ".tmp" + std::to_string(random() % 1000000);
      file_ = std::fopen(candidate.c_str(), "wbx");
      if (file_ != nullptr) {
        temporary_ = std::move(candidate);
        return;
      }
      if (errno != EEXIST) FailCreate(errno);
    }
    FailCreate(EEXIST);
  }

  fs::path path_;       // as the user named it (for messages)
  fs::path final_;      // where the file really goes (links followed)
  fs::path temporary_;  // empty when writing straight to final_
  std::FILE* file_ = nullptr;
  bool keep_permissions_ = false;
  fs::perms permissions_{};
  bool committed_ = false;
};

}  // namespace

std::unique_ptr<TargetOutput> OpenTargetOutput(const fs::path& path) {
  return std::make_unique<PosixOutput>(path);
}

}  // namespace conversion
