#pragma once
// The product's window on Windows: a Win32 window hosting the WebView2 runtime found on the
// machine, showing the page compiled into the executable and wired to the command layer.

#include <expected>
#include <filesystem>
#include <string>

namespace qv::shell {

struct WebView2WindowOptions {
  // The runtime's client DLL, as the runtime discovery found it.
  std::filesystem::path client_dll;
  // A fixed-version runtime (WEBVIEW2_BROWSER_EXECUTABLE_FOLDER) rather than an installed one.
  bool fixed_version_runtime = false;
  // Where the web view keeps its profile: %LOCALAPPDATA%\Quorvane Setup\WebView2.
  std::filesystem::path user_data_folder;
};

// Opens the window and runs the message loop until the window is closed; answers the process's
// exit status. When the shell cannot start (the client DLL does not load, the environment or the
// controller cannot be created), answers the reason as text and leaves no window open. An
// environment whose creation fails is asked for once more before that, as the loaders do.
std::expected<int, std::string> run_webview2_window(const WebView2WindowOptions& options);

}  // namespace qv::shell
