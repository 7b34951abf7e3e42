#include "shell/windows/webview2_window.h"

namespace qv::shell {

// Placeholder until the WebView2 shell lands: the start-up path reports it like a missing runtime.
std::expected<int, std::string> run_webview2_window(const WebView2WindowOptions&) {
  return std::unexpected("the WebView2 shell is not part of this build yet");
}

}  // namespace qv::shell
