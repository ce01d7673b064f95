#include "TargetFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "InterruptCleanup.h"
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

void CommitGroup::Add(TargetFile& target) {
  target.Flush();
  if (!target.failure_.empty()) throw WriteError(target.failure_);
  target.output_->Prepare();
  targets_.push_back(&target);
}

std::vector<bool> CommitGroup::Commit() {
  const std::vector<TargetFile*> targets = std::exchange(targets_, {});
  // The bytes of all first, then the names: no name may point to bytes
  // that a power loss would take away. The syncs wait at the same time, on
  // a few threads, so that the file system commits them together instead
  // of one after the other.
  std::vector<char> durable(targets.size());  // not vector<bool>: written from threads
  std::vector<std::exception_ptr> failures(targets.size());
  std::atomic<std::size_t> next{0};
  auto sync = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < targets.size();) {
      try {
        durable[i] = targets[i]->output_->MakeDurable();
      } catch (...) {
        failures[i] = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t n = 1; n < std::min(kSyncThreads, targets.size()); ++n) {
    try {
      threads.emplace_back(sync);
    } catch (const std::system_error&) {
      break;  // no thread to spare: fewer at once
    }
  }
  sync();
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  const std::vector<bool> written(durable.begin(), durable.end());
  std::vector<std::string> folders;
  std::vector<TargetOutput*> syncs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (!written[i]) continue;
    TargetOutput& output = *targets[i]->output_;
    output.Place();
    const std::string folder = output.FolderKey();
    if (folder.empty() || std::find(folders.begin(), folders.end(), folder) != folders.end())
      continue;
    folders.push_back(folder);
    syncs.push_back(&output);
  }
  for (TargetOutput* output : syncs) output->SyncFolder();
  return written;
}

bool TargetFile::Commit() {
  Flush();
  if (!failure_.empty()) throw WriteError(failure_);
  return output_->Commit();
}

}  // namespace TargetFiles
