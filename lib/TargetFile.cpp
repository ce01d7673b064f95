#include "TargetFile.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "LibTexts.h"
#include "SystemErrors.h"
#include "TargetOutput.h"
#include "TextLines.h"

namespace TargetFiles {

std::string CreateErrorMessage(const std::filesystem::path& path, int error) {
  return LibTexts::CannotCreate(TextLines::FullPathText(path), SystemErrors::Text(error));
}

std::filesystem::path BackupPath(const std::filesystem::path& target, unsigned number) {
  std::filesystem::path backup = target;
  backup += ".bak";
  if (number == 0) return backup;
  char digits[16];
  std::snprintf(digits, sizeof digits, ".%03u", number);
  backup += digits;
  return backup;
}

TargetFile::TargetFile(std::filesystem::path path, SaveOptions options)
    : TargetFile(OpenTargetOutput(path, options), true) {}

TargetFile::TargetFile(Descriptor descriptor)
    : TargetFile(OpenDescriptorOutput(descriptor.descriptor), false) {}

TargetFile::TargetFile(std::unique_ptr<TargetOutput> output, bool hold_failures)
    : output_(std::move(output)), hold_failures_(hold_failures) {}

TargetFile::~TargetFile() = default;

void TargetFile::Flush() {
  if (used_ == 0) return;
  Send(buffer_.get(), used_);
  used_ = 0;
}

void TargetFile::Send(const char* data, std::size_t size) {
  if (!failure_.empty()) return;
  try {
    output_->Write(data, size);
  } catch (const WriteError& e) {
    if (!hold_failures_) throw;
    failure_ = e.what();
  }
}

void TargetFile::MakeRoom(std::size_t size) {
  if (capacity_ < kBufferSize) {
    std::size_t grown = std::max(capacity_ * 2, kFirstBufferSize);
    while (grown < used_ + size && grown < kBufferSize) grown *= 2;
    grown = std::min(grown, kBufferSize);
    auto buffer = std::make_unique_for_overwrite<char[]>(grown);
    if (used_ > 0) std::memcpy(buffer.get(), buffer_.get(), used_);
    buffer_ = std::move(buffer);
    capacity_ = grown;
  }
  if (used_ + size > capacity_) Flush();
}

void TargetFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  // Large pieces (the lines converted apart, long lines) go to the system
  // as they are: a copy into the buffer would gain no fewer writes.
  if (bytes.size() >= kBufferSize / 4) {
    Flush();
    Send(bytes.data(), bytes.size());
    return;
  }
  if (used_ + bytes.size() > capacity_) MakeRoom(bytes.size());
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

bool TargetFile::Commit() {
  Flush();
  if (!failure_.empty()) throw WriteError(failure_);
  return output_->Commit();
}

}  // namespace TargetFiles
