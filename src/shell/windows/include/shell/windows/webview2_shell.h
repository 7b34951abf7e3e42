#pragma once
// What the WebView2 window holds while it runs, and the pieces that wire the web view to it.
// Glue only: commands, addresses and page files are the portable layer's.

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/windows/com_object.h"
#include "platform/windows/webview2_interfaces.h"
#include "shell/page_host.h"
#include "shell/windows/webview2_main_thread.h"

namespace qv::shell {

// Native events for the page, posted as web messages. Sent from any thread; delivered on the
// main thread in the order sent.
class WebView2Events final : public EventChannel {
 public:
  explicit WebView2Events(MainThread& main) : main_(main) {}

  // Main thread only.
  void attach(webview2::ICoreWebView2* view) {
    view_ = platform::windows::ComRef<webview2::ICoreWebView2>::share(view);
  }
  void detach();

  std::expected<void, std::string> send_event(std::string_view name, const Json& payload) override;

 private:
  MainThread& main_;
  platform::windows::ComRef<webview2::ICoreWebView2> view_;
  std::atomic<bool> closed_{false};
};

struct WebView2Shell : PageHost<WindowMainThread, WebView2Events> {
  HWND window = nullptr;
  platform::windows::ComRef<webview2::ICoreWebView2Environment> environment;
  platform::windows::ComRef<webview2::ICoreWebView2Controller> controller;
  platform::windows::ComRef<webview2::ICoreWebView2> view;
  // Why the shell could not start; set before the window is destroyed on that path.
  std::string failure;
};

// Turns off what a setup app must not offer (developer tools, the status bar, zoom, browser
// keys) and host objects; leaves scripts and web messages on. The default context menus stay on
// only when `context_menus_filtered`, and are switched off otherwise.
HRESULT configure_view_settings(webview2::ICoreWebView2& view, bool context_menus_filtered);

// Keeps only the editing items (cut, copy, paste...) of the context menu of an editable field
// and shows no menu anywhere else. S_FALSE when the runtime is too old to filter menus
// (no ICoreWebView2_11): the caller switches them off instead.
HRESULT filter_context_menus(WebView2Shell& shell);

// Answers every request under the app origin with the compiled-in page files.
HRESULT serve_page_files(WebView2Shell& shell);

// Keeps the view on the app origin: other navigations are cancelled, new windows never open,
// and a link the user followed to an allowed address opens in the browser instead.
HRESULT keep_view_on_page(WebView2Shell& shell);

// Carries page requests to the command layer and their answers back.
HRESULT connect_page_requests(WebView2Shell& shell);

// The text of a string the runtime allocated, which it frees.
std::string take_runtime_text(LPWSTR text);

}  // namespace qv::shell
