// Writing the target so that a failed run never leaves a half-written file:
// the bytes go to a temporary file beside the target, which replaces the
// target with one rename only after everything is written and on the disk.
#pragma once

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace conversion {

class TargetOutput;

// A target that cannot be created or written; the message is ready to show.
class WriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TargetFile {
 public:
  // Nothing is created until the first bytes are written, so an empty result
  // leaves the file system as it was. `path` "-" is not special here.
  // `keep_backup`: see OpenTargetOutput.
  explicit TargetFile(std::filesystem::path path, bool keep_backup = false);
  // Removes whatever a run that did not commit created.
  ~TargetFile();
  TargetFile(const TargetFile&) = delete;
  TargetFile& operator=(const TargetFile&) = delete;

  // A failure to create or write the file is held until Commit, where a run
  // that saves its result at the end would meet it; the bytes that follow
  // it are dropped.
  void Write(std::string_view bytes);

  // `line` followed by CR LF.
  void WriteLine(std::string_view line) {
    if (line.size() + 2 <= kBufferSize - used_) {
      std::memcpy(buffer_.get() + used_, line.data(), line.size());
      used_ += line.size();
      buffer_[used_++] = '\r';
      buffer_[used_++] = '\n';
    } else {
      Write(line);
      Write("\r\n");
    }
  }

  // Flushes and puts the target in place. Returns false when nothing was
  // written, so no file exists. Throws WriteError, also for a failure held
  // since an earlier Write.
  bool Commit();

 private:
  void Flush();
  void Send(const char* data, std::size_t size);

  std::unique_ptr<TargetOutput> output_;
  static constexpr std::size_t kBufferSize = 1 << 20;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::string failure_;  // the message of a held failure
};

}  // namespace conversion
