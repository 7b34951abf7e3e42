// quorvane-setup.exe: the desktop app on Windows. It takes no options.

#include <windows.h>

#include <cstdio>
#include <string_view>

#include "platform/file_system.h"
#include "platform/registry.h"
#include "platform/windows/webview2_runtime.h"
#include "shell/windows/app_startup.h"
#include "shell/windows/startup_dialog.h"
#include "shell/windows/webview2_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qv::shell::StartupServices services;
  services.find_runtime = [] {
    return qv::platform::windows::find_webview2_runtime(qv::platform::system_registry(),
                                                        qv::platform::system_file_system());
  };
  services.run_window = qv::shell::run_webview2_window;
  // A GUI program may have no error stream at all; the line is written anyway, for whoever
  // started it with one (a terminal, a script, the tests).
  services.write_error = [](std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  };
  services.show_notice = qv::shell::show_startup_dialog;
  return qv::shell::run_app(qv::BrandProfile::compiled_in(), services);
}
