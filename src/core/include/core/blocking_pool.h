#pragma once
// A pool for blocking work that grows as needed: a new worker starts whenever no idle worker
// is free, so a half-hour install never delays a detection. Idle workers retire after a while.
//
// Every worker that ends is joined, so no thread of the pool is still finishing (its
// thread-local clean-up: the TLS library's, for one) while the process runs its exit handlers.
// Only a worker still busy when the pool goes away, after a short grace period, is left
// running on its own; `stop` tells the host so, and the host ends the process without exit
// handlers then.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

  // Lets queued and running tasks finish for at most `grace`, joins every worker that ended and
  // leaves the others running detached. True when every worker the pool ever had ended and was
  // joined; false once one was left running.
  bool stop(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  struct State;
  static void work(std::shared_ptr<State> state);
  // Joins the workers that have left their loop.
  void join_finished();

  std::shared_ptr<State> state_;
  std::mutex threads_mutex_;
  std::vector<std::thread> threads_;
  bool left_running_ = false;
};

// The way out of a host process: stops `pool` (see `stop`) and, when a worker is still running
// after the grace, ends the process at once with `status`, without the exit handlers, which would
// tear down what that worker still uses. Returns only when every worker ended.
void stop_pool_or_exit(BlockingPool& pool, int status);

}  // namespace qv
