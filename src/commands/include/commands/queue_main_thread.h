#pragma once
// A main thread for hosts without a GUI event loop: posted work waits in a queue until the
// owning thread drains it.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "commands/bridge.h"

namespace qv {

class QueueMainThread final : public MainThread {
 public:
  void post(std::function<void()> work) override {
    // Notified under the lock: once the owner can see the work it may be done with this object,
    // so a worker must not touch it after letting go of the lock.
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    ready_.notify_one();
  }

  // Runs posted work on the calling thread until `done` holds after a run.
  void run_until(const std::function<bool()>& done) {
    while (!done()) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !queue_.empty(); });
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
};

}  // namespace qv
