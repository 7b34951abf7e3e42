// quorvane-setup: the desktop app. It takes no options; `--automation` exists only for
// WebKitWebDriver, which starts the app with it to drive the window in tests.

#include <string_view>

#include "shell/linux/window_shell.h"

int main(int argc, char** argv) {
  qv::shell::WindowOptions options;
  options.automation = argc == 2 && std::string_view(argv[1]) == "--automation";
  return qv::shell::run_window(options);
}
