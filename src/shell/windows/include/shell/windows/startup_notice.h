#pragma once
// What the app tells the user, in a native dialog, when its window cannot open: a window of
// its own is the only place a GUI program can say anything.

#include <string>
#include <string_view>

namespace qv::shell {

// Microsoft's download page for the WebView2 Runtime, opened from the dialog itself: a fixed
// address of the build, never one the page could choose.
inline constexpr std::string_view kWebView2DownloadUrl =
    "https://developer.microsoft.com/microsoft-edge/webview2/";

struct StartupNotice {
  std::string title;
  std::string message;  // asks a yes/no question when a download is offered
  // Yes opens kWebView2DownloadUrl; without it the dialog has a single OK.
  bool offer_download = false;
};

// No usable WebView2 Runtime on this computer.
StartupNotice runtime_missing_notice(std::string_view app_name);
// A runtime is installed but older than the window needs.
StartupNotice runtime_outdated_notice(std::string_view app_name);
// The runtime was found but the window could not be started with it.
StartupNotice runtime_failed_notice(std::string_view app_name);
// Anything else that keeps the window from opening (no user profile folder).
StartupNotice start_failed_notice(std::string_view app_name);

}  // namespace qv::shell
