#include "core/blocking_pool.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qv {

struct BlockingPool::State {
  std::chrono::milliseconds idle_retire;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable all_gone;
  std::condition_variable settled;
  std::deque<std::function<void()>> queue;
  std::size_t workers = 0;
  std::size_t idle = 0;
  std::size_t running = 0;
  bool stopping = false;
  // Workers that left their loop and wait to be joined.
  std::vector<std::thread::id> finished;
};

BlockingPool::BlockingPool(std::chrono::milliseconds idle_retire)
    : state_(std::make_shared<State>()) {
  state_->idle_retire = idle_retire;
}

BlockingPool::~BlockingPool() {
  stop();
}

bool BlockingPool::stop(std::chrono::milliseconds grace) {
  {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->wake.notify_all();
    // Queued and running tasks finish first; a worker stuck in a long child process keeps the
    // shared state alive on its own and is not waited for past the grace period.
    state_->all_gone.wait_for(lock, grace, [&] { return state_->workers == 0; });
  }
  join_finished();
  std::lock_guard threads_lock(threads_mutex_);
  if (!threads_.empty()) left_running_ = true;
  for (std::thread& thread : threads_) thread.detach();
  threads_.clear();
  return !left_running_;
}

void BlockingPool::join_finished() {
  std::vector<std::thread> ending;
  {
    std::lock_guard threads_lock(threads_mutex_);
    std::lock_guard lock(state_->mutex);
    for (const std::thread::id id : state_->finished) {
      auto it =
          std::ranges::find_if(threads_, [&](const std::thread& t) { return t.get_id() == id; });
      if (it == threads_.end()) continue;
      ending.push_back(std::move(*it));
      threads_.erase(it);
    }
    state_->finished.clear();
  }
  // A finished worker only has its thread's own clean-up left: the join is short.
  for (std::thread& thread : ending) thread.join();
}

void BlockingPool::submit(std::function<void()> task) {
  join_finished();
  std::lock_guard threads_lock(threads_mutex_);
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(task));
  // Every queued task needs a worker of its own: idle workers not yet woken count once.
  if (state_->queue.size() <= state_->idle) {
    state_->wake.notify_one();
    return;
  }
  ++state_->workers;
  threads_.emplace_back(&BlockingPool::work, state_);
}

bool BlockingPool::wait_until_idle(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->settled.wait_for(lock, limit,
                                  [&] { return state_->queue.empty() && state_->running == 0; });
}

std::size_t BlockingPool::worker_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->workers;
}

void BlockingPool::work(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->queue.empty()) {
      if (state->stopping) break;
      ++state->idle;
      const bool woke = state->wake.wait_for(
          lock, state->idle_retire, [&] { return !state->queue.empty() || state->stopping; });
      --state->idle;
      if (!woke) break;
      continue;
    }
    auto task = std::move(state->queue.front());
    state->queue.pop_front();
    ++state->running;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // The bridge turns a failed body into a rejection; nothing may end the worker.
    }
    task = nullptr;  // what the task holds goes before anyone hears the pool is idle
    lock.lock();
    if (--state->running == 0 && state->queue.empty()) state->settled.notify_all();
  }
  --state->workers;
  state->finished.push_back(std::this_thread::get_id());
  if (state->workers == 0) state->all_gone.notify_all();
}

void stop_pool_or_exit(BlockingPool& pool, int status) {
  if (pool.stop()) return;
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace qv
