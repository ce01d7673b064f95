/*
 * Gathers small writes in a buffer and hands them to the system's output in order.
 */
#include "TargetFile.h"

#include "TargetOutput.h"

namespace conversion {

TargetFile::TargetFile(std::filesystem::path path)
    : output_(OpenTargetOutput(path)), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

TargetFile::~TargetFile() = default;

void TargetFile::Flush() {
  // The output creates its file on the first write, so an empty one must not reach it.
  if (used_ == 0) return;
  output_->Write(buffer_.get(), used_);
  used_ = 0;
}

void TargetFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (used_ + bytes.size() > kBufferSize) {
    Flush();
    // Too big for the buffer even when empty, so it goes straight out.
    if (bytes.size() > kBufferSize) {
      output_->Write(bytes.data(), bytes.size());
      return;
    }
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool TargetFile::Commit() {
  Flush();
  return output_->Commit();
}

}  // namespace conversion
