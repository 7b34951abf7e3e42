// The app's own window code, started as quorvane-setup starts it, printing "first-request" when
// the page's first request reaches the native side.

#include <cstdio>

#include "shell/linux/window_shell.h"

int main() {
  qv::shell::WindowOptions options;
  options.on_first_page_request = [] {
    std::puts("first-request");
    std::fflush(stdout);
  };
  return qv::shell::run_window(options);
}
