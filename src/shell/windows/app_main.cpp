// quorvane-setup.exe: the desktop app on Windows. It takes no options.

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/library_search.h"
#include "platform/registry.h"
#include "platform/windows/webview2_runtime.h"
#include "shell/windows/app_startup.h"
#include "shell/windows/startup_dialog.h"
#include "shell/windows/webview2_window.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  qv::platform::restrict_library_search();
  qv::shell::StartupServices services;
  services.find_runtime = [] {
    qv::platform::windows::WebView2Search search;
    // A fixed-version runtime named for this process overrides the search, as with Microsoft's
    // loader; a relative folder is beside the executable.
    search.fixed_version_folder =
        qv::platform::environment_variable("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    search.executable_folder = std::filesystem::path(self).parent_path();
    return qv::platform::windows::find_webview2_runtime(qv::platform::system_registry(),
                                                        qv::platform::system_file_system(), search);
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
