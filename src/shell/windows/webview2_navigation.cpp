#include <cstdio>

#include "app/open_address.h"
#include "platform/windows/wide_text.h"
#include "shell/page_origin.h"
#include "shell/windows/webview2_callback.h"
#include "shell/windows/webview2_shell.h"

namespace qv::shell {

using namespace webview2;

std::string take_runtime_text(LPWSTR text) {
  if (text == nullptr) return {};
  std::string utf8 = platform::windows::from_wide(text);
  CoTaskMemFree(text);
  return utf8;
}

void open_followed_link(WebView2Shell& shell, const std::string& address, bool user_initiated) {
  if (!user_initiated || !is_openable_address(address, shell.brand)) return;
  // The desktop's handler may take a while; the window never waits for it.
  shell.pool.submit([&shell, address] {
    auto opened = shell.browser.open_url(address);
    if (!opened)
      std::fprintf(stderr, "falha ao abrir %s: %s\n", address.c_str(), opened.error().c_str());
  });
}

namespace {

HRESULT on_navigation(WebView2Shell& shell, ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uri = nullptr;
  HRESULT result = args->get_Uri(&uri);
  if (FAILED(result)) return result;
  const std::string address = take_runtime_text(uri);
  if (is_app_address(address)) return S_OK;
  result = args->put_Cancel(TRUE);
  if (FAILED(result)) return result;
  BOOL user_initiated = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  open_followed_link(shell, address, user_initiated != FALSE);
  return S_OK;
}

HRESULT on_new_window(WebView2Shell& shell, ICoreWebView2NewWindowRequestedEventArgs* args) {
  // Handled with no new window set: nothing opens, the page's window.open gets nothing.
  HRESULT result = args->put_Handled(TRUE);
  if (FAILED(result)) return result;
  LPWSTR uri = nullptr;
  result = args->get_Uri(&uri);
  if (FAILED(result)) return result;
  BOOL user_initiated = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  open_followed_link(shell, take_runtime_text(uri), user_initiated != FALSE);
  return S_OK;
}

}  // namespace

HRESULT keep_view_on_page(WebView2Shell& shell) {
  EventRegistrationToken token{};
  HRESULT result = shell.view->add_NavigationStarting(
      WebView2Callback<ICoreWebView2NavigationStartingEventHandler>::create(
          [&shell](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            return on_navigation(shell, args);
          })
          .get(),
      &token);
  if (FAILED(result)) return result;
  return shell.view->add_NewWindowRequested(
      WebView2Callback<ICoreWebView2NewWindowRequestedEventHandler>::create(
          [&shell](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            return on_new_window(shell, args);
          })
          .get(),
      &token);
}

}  // namespace qv::shell
