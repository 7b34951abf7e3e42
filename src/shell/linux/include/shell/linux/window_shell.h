#pragma once
// The desktop window `quorvane-setup` (WebKitGTK): one decorated, resizable window showing the
// page compiled into the executable, wired to the command layer.

#include <functional>

namespace qv::shell {

struct WindowOptions {
  // Lets WebKitWebDriver drive the window. Only the `--automation` launch sets it.
  bool automation = false;
  // Called on the main thread when the first request of the page reaches the native side
  // (benchmarks measure start-up with it); unset in the app.
  std::function<void()> on_first_page_request;
};

// Runs until the window is closed. When the shell cannot start, reports
// "error while running Quorvane Setup: REASON" on stderr, shows no window and answers 1.
int run_window(const WindowOptions& options);

}  // namespace qv::shell
