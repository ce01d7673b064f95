#include "TargetFile.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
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
  std::exception_ptr failure;
  try {
    target.Flush();
    if (!target.failure_.empty()) throw WriteError(target.failure_);
    target.output_->Prepare();
  } catch (...) {
    failure = std::current_exception();
  }
  targets_.push_back(&target);
  held_.push_back(failure);
}

std::vector<CommitGroup::Result> CommitGroup::Commit() {
  const std::vector<TargetFile*> targets = std::exchange(targets_, {});
  std::vector<Result> results(targets.size());
  std::vector<std::exception_ptr> held = std::exchange(held_, {});
  for (std::size_t i = 0; i < targets.size(); ++i) results[i].failure = held[i];
  // The bytes of all first, then the names: no name may point to bytes
  // that a power loss would take away. The syncs wait at the same time, on
  // a few threads, so that the file system commits them together instead
  // of one after the other.
  std::vector<char> durable(targets.size());  // not vector<bool>: written from threads
  std::atomic<std::size_t> next{0};
  auto sync = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < targets.size();) {
      if (results[i].failure) continue;
      try {
        durable[i] = targets[i]->output_->MakeDurable();
      } catch (...) {
        results[i].failure = std::current_exception();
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
  // Each folder is synced once, after every name in it is given; a failed
  // sync fails every target named there, as their own commit would have.
  struct Folder {
    std::string key;
    TargetOutput* output;
    std::vector<std::size_t> placed;
  };
  std::vector<Folder> folders;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (results[i].failure || !durable[i]) continue;
    TargetOutput& output = *targets[i]->output_;
    try {
      output.Place();
    } catch (...) {
      results[i].failure = std::current_exception();
      continue;
    }
    results[i].written = true;
    const std::string key = output.FolderKey();
    if (key.empty()) continue;
    auto folder =
        std::find_if(folders.begin(), folders.end(), [&](const Folder& f) { return f.key == key; });
    if (folder == folders.end()) {
      folders.push_back({key, &output, {}});
      folder = std::prev(folders.end());
    }
    folder->placed.push_back(i);
  }
  for (Folder& folder : folders) {
    try {
      folder.output->SyncFolder();
    } catch (...) {
      for (const std::size_t i : folder.placed) {
        results[i].written = false;
        results[i].failure = std::current_exception();
      }
    }
  }
  return results;
}

bool TargetFile::Commit() {
  Flush();
  if (!failure_.empty()) throw WriteError(failure_);
  return output_->Commit();
}

}  // namespace TargetFiles
