#include "shell/windows/webview2_main_thread.h"

#include <utility>

namespace qv::shell {

void WindowMainThread::attach(HWND window) {
  std::lock_guard lock(mutex_);
  window_ = window;
  // Work posted before the window existed runs as soon as its message loop turns.
  if (!queue_.empty()) PostMessageW(window_, kRunPostedWork, 0, 0);
}

void WindowMainThread::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(work));
  // One message per item: the loop never runs dry while work waits. After the window is gone
  // PostMessageW fails and the work is dropped with the process.
  if (window_ != nullptr) PostMessageW(window_, kRunPostedWork, 0, 0);
}

void WindowMainThread::run_posted_work() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
}

}  // namespace qv::shell
