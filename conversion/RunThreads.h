// The threads of a large file's run: one that writes the result while the
// conversion goes on, and helpers that convert further parts of a block.
// Only ConversionRun.cpp uses them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "TargetSink.h"

namespace conversion {

inline constexpr std::string_view kLineEnd = "\r\n";

// Hands the target's bytes on to `inner` on a thread of its own once
// started, so that writing them (the system's copy, and the count and
// comparison of ResultSink) overlaps the conversion. Bytes go out in the
// order they came; a failure there comes out of the next call here, or of
// Finish, which waits until all is handed on. Before Start every call goes
// to `inner` at once, on the caller's thread, and so do long lines after
// it, once all before them is handed on.
class WritingThread : public TargetSink {
 public:
  explicit WritingThread(TargetSink& inner) : inner_(inner), parts_(inner.TakesParts()) {}
  ~WritingThread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  WritingThread(const WritingThread&) = delete;
  WritingThread& operator=(const WritingThread&) = delete;

  // Throws std::system_error where there is no thread to spare.
  void Start() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Serve(); });
  }
  bool Started() const { return thread_.joinable(); }

  void Line(std::string_view line) override {
    if (!Started()) return inner_.Line(line);
    if (line.size() >= kDirect) {
      Drain();
      return inner_.Line(line);
    }
    open_.append(line);
    open_.append(kLineEnd);
    if (open_.size() >= kPiece) PushOpen();
  }
  void Lines(std::string_view lines) override {
    if (!Started()) return inner_.Lines(lines);
    if (lines.size() >= kDirect) {
      Drain();
      return inner_.Lines(lines);
    }
    open_.append(lines);
    if (open_.size() >= kPiece) PushOpen();
  }
  // Whole lines, taken over without a copy; `lines` gets memory back.
  void TakeLines(std::string& lines) {
    if (!Started()) {
      inner_.Lines(lines);
      lines.clear();
      return;
    }
    if (!open_.empty()) PushOpen();
    Push(std::move(lines), kLines);
    lines = Recycled();
  }
  bool TakesParts() const override { return parts_; }
  void Part(std::string_view front) override {
    if (!Started()) return inner_.Part(front);
    if (front.size() >= kDirect) {
      Drain();
      return inner_.Part(front);
    }
    if (!open_.empty()) PushOpen();
    std::string part = Recycled();
    part.assign(front);
    Push(std::move(part), kPart);
  }

  // Waits until every byte is handed on; rethrows a failure there.
  void Finish() {
    if (Started()) Drain();
  }

 private:
  // What is handed over at a time, what `inner` gets at a time (the size
  // of a target file's buffer: as many writes as without the thread), what
  // may wait for it, and what goes to it from this thread, once all before
  // is written: a long line is not held a second time.
  static constexpr std::size_t kPiece = std::size_t{1} << 18;
  static constexpr std::size_t kGathered = std::size_t{1} << 20;
  static constexpr std::size_t kWaiting = std::size_t{4} << 20;
  static constexpr std::size_t kDirect = std::size_t{4} << 20;

  // Until the thread has handed on every byte, and is idle.
  void Drain() {
    if (!open_.empty()) PushOpen();
    Push({}, kEnd);
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) std::rethrow_exception(failure_);
  }

  enum Kind { kLines, kPart, kEnd };
  struct Piece {
    std::string bytes;
    Kind kind;
  };

  std::string Recycled() {
    std::lock_guard lock(mutex_);
    if (spare_.empty()) return {};
    std::string bytes = std::move(spare_.back());
    spare_.pop_back();
    bytes.clear();
    return bytes;
  }

  void Push(std::string&& bytes, Kind kind) {
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [this] { return waiting_ < kWaiting || failure_; });
      if (failure_) std::rethrow_exception(failure_);
      waiting_ += bytes.size();
      queue_.push_back({std::move(bytes), kind});
    }
    wake_.notify_all();
  }

  void PushOpen() {
    Push(std::move(open_), kLines);
    open_ = Recycled();
  }

  // Lines are gathered here up to kGathered before they go on: that copy is
  // made on this thread, not the converting one.
  void HandOn(Piece& piece) {
    const bool lines = piece.kind == kLines;
    if (lines && gathered_.empty() && piece.bytes.size() >= kGathered) {
      inner_.Lines(piece.bytes);
      return;
    }
    if (lines) gathered_.append(piece.bytes);
    if (!gathered_.empty() && (!lines || gathered_.size() >= kGathered)) {
      inner_.Lines(gathered_);
      gathered_.clear();
    }
    if (piece.kind == kPart) inner_.Part(piece.bytes);
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      Piece piece = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        HandOn(piece);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      waiting_ -= piece.bytes.size();
      if (spare_.size() < 4) spare_.push_back(std::move(piece.bytes));
      if (failure) {
        failure_ = failure;
        queue_.clear();
      }
      done_.notify_all();
      if (failure_) return;
    }
  }

  TargetSink& inner_;
  const bool parts_;
  std::string open_;      // lines not yet handed over
  std::string gathered_;  // the thread's lines not yet handed on
  std::mutex mutex_;
  std::condition_variable wake_;  // for the thread: a piece, or the end
  std::condition_variable done_;  // for the caller: room, or all written
  std::deque<Piece> queue_;
  std::vector<std::string> spare_;
  std::size_t waiting_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

// A second thread that runs one job at a time beside this one.
class Helper {
 public:
  Helper() {
    thread_ = std::thread([this] { Serve(); });
  }
  ~Helper() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Runs `front` here and `back` on the helper's thread at the same time;
  // returns when both have ended, rethrowing what either threw. Returns
  // whether this thread had to wait for the helper.
  bool Both(const std::function<void()>& front, const std::function<void()>& back) {
    Start(back);
    try {
      front();
    } catch (...) {
      try {
        Wait();  // the job may still use what the caller is about to free
      } catch (...) {
      }
      throw;
    }
    return Wait();
  }

  // Starts `job` on the helper's thread; Wait ends it.
  void Start(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      job_ = std::move(job);
      done_ = false;
      failure_ = nullptr;
    }
    wake_.notify_all();
  }

  // Waits for the job; rethrows what it threw. Returns whether the job was
  // still running, that is whether this thread had to wait.
  bool Wait() {
    std::unique_lock lock(mutex_);
    const bool waited = !done_;
    wake_.wait(lock, [this] { return done_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return waited;
  }

 private:
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || job_; });
      if (stop_) return;
      auto job = std::exchange(job_, nullptr);
      lock.unlock();
      std::exception_ptr failure;
      try {
        job();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      done_ = true;
      wake_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool done_ = true;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;
};

}  // namespace conversion
