#include "TargetFile.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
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
  size_ += size;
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

void TargetFile::Finish() {
  if (finished_) return;
  finished_ = true;
  Flush();
  if (!failure_.empty()) return;
  try {
    output_->Prepare();
  } catch (const WriteError& e) {
    failure_ = e.what();
  }
}

// The threads that write and sync a group's files beside the committing
// one, started as a group first needs them and kept for the next groups: a
// batch of thousands of files would otherwise start and end them once per
// group.
class CommitGroup::Syncs {
 public:
  Syncs() = default;
  Syncs(const Syncs&) = delete;
  Syncs& operator=(const Syncs&) = delete;
  ~Syncs() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Runs job(i) for each i below `count`, on this thread and up to
  // `threads` others at once; returns when all have ended. `job` throws
  // nothing. A kept thread that wakes only once the work is done is not
  // waited for.
  void ForEach(std::size_t count, std::size_t threads,
               const std::function<void(std::size_t)>& job) {
    const std::size_t helpers = std::min(threads, count > 0 ? count - 1 : 0);
    while (threads_.size() < helpers) {
      try {
        threads_.emplace_back([this] { Serve(); });
      } catch (const std::system_error&) {
        break;  // no thread to spare: fewer at once
      }
    }
    const std::size_t called = std::min(helpers, threads_.size());
    {
      const std::lock_guard lock(mutex_);
      job_ = &job;
      count_ = count;
      next_ = 0;
      wanted_ = busy_ = called;
    }
    for (std::size_t n = 0; n < called; ++n) wake_.notify_one();
    Take();
    std::unique_lock lock(mutex_);
    busy_ -= std::exchange(wanted_, 0);
    done_.wait(lock, [this] { return busy_ == 0; });
    job_ = nullptr;
  }

 private:
  void Take() {
    for (std::size_t i; (i = next_.fetch_add(1)) < count_;) (*job_)(i);
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || wanted_ > 0; });
      if (stop_) return;
      --wanted_;
      lock.unlock();
      Take();
      lock.lock();
      if (--busy_ == 0) done_.notify_all();
    }
  }

  std::vector<std::thread> threads_;
  std::mutex mutex_;  // all below but next_
  std::condition_variable wake_, done_;
  const std::function<void(std::size_t)>* job_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::size_t wanted_ = 0;  // threads called for this round and not yet come
  std::size_t busy_ = 0;    // threads of this round not yet done
  bool stop_ = false;
};

CommitGroup::CommitGroup() : syncs_(std::make_unique<Syncs>()) {}

CommitGroup::~CommitGroup() = default;

void CommitGroup::Add(TargetFile& target) { targets_.push_back(&target); }

std::vector<CommitGroup::Result> CommitGroup::Commit() {
  const std::vector<TargetFile*> targets = std::exchange(targets_, {});
  std::vector<Result> results(targets.size());
  // The bytes of all first, then the names: no name may point to bytes
  // that a power loss would take away. On a few threads, the files are
  // written (what their buffers still hold: all of a small one, whose file
  // is created now), and then synced at the same time, so that the file
  // system commits them together instead of one after the other. All are
  // written before the first sync: a file created while the file system
  // commits waits for the commit.
  std::vector<char> durable(targets.size());  // not vector<bool>: written from threads
  syncs_->ForEach(targets.size(), kSyncThreads - 1, [&](std::size_t i) {
    try {
      TargetFile& target = *targets[i];
      target.Finish();
      if (!target.failure_.empty()) throw WriteError(target.failure_);
    } catch (...) {
      results[i].failure = std::current_exception();
    }
  });
  syncs_->ForEach(targets.size(), kSyncThreads - 1, [&](std::size_t i) {
    if (results[i].failure) return;
    try {
      durable[i] = targets[i]->output_->MakeDurable();
    } catch (...) {
      results[i].failure = std::current_exception();
    }
  });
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
