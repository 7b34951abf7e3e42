#pragma once
// A pool for blocking work that grows as needed: a new worker starts whenever no idle worker
// is free, so a half-hour install never delays a detection. Idle workers retire after a while.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace qv {

class BlockingPool {
 public:
  explicit BlockingPool(std::chrono::milliseconds idle_retire = std::chrono::seconds(30));
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(std::function<void()> task);

  // Workers alive right now (busy or idle).
  std::size_t worker_count() const;

  // Waits until no task is queued or running, at most `limit`; false when work is still going
  // on then (an installer may run for half an hour).
  bool wait_until_idle(std::chrono::milliseconds limit) const;

 private:
  struct State;
  static void work(std::shared_ptr<State> state);

  std::shared_ptr<State> state_;
};

}  // namespace qv
