#pragma once
// The window's main thread is its Win32 message loop: work from other threads waits in a queue
// and a posted message tells the window to run it, in the order it was posted.

#include <windows.h>

#include <deque>
#include <functional>
#include <mutex>

#include "commands/bridge.h"

namespace qv::shell {

class WindowMainThread final : public MainThread {
 public:
  // The message the window answers by calling run_posted_work().
  static constexpr UINT kRunPostedWork = WM_APP + 1;

  void attach(HWND window);
  void post(std::function<void()> work) override;
  // Called by the window procedure on kRunPostedWork.
  void run_posted_work();

 private:
  std::mutex mutex_;
  HWND window_ = nullptr;
  std::deque<std::function<void()>> queue_;
};

}  // namespace qv::shell
