#pragma once
// The start-up of quorvane-setup.exe: find the WebView2 Runtime, choose the web view's data
// folder, open the window; when the window cannot open, say why on stderr and in a dialog and
// answer 1. Every outside effect is a service, so tests can run the same start-up with fakes.

#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "brand/brand_profile.h"
#include "platform/windows/webview2_runtime.h"
#include "shell/windows/startup_notice.h"
#include "shell/windows/webview2_window.h"

namespace qv::shell {

struct StartupServices {
  std::function<
      std::expected<platform::windows::WebView2Runtime, platform::windows::WebView2Unavailable>()>
      find_runtime;
  std::function<std::expected<int, std::string>(const WebView2WindowOptions&)> run_window;
  // One line, with its line break, for the error stream.
  std::function<void(std::string_view)> write_error;
  // Shows the dialog and returns when the user has answered it.
  std::function<void(const StartupNotice&)> show_notice;
};

// The process's exit status.
int run_app(const BrandProfile& brand, const StartupServices& services);

}  // namespace qv::shell
