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
  shell.open_followed_link(address, user_initiated != FALSE);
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
  shell.open_followed_link(take_runtime_text(uri), user_initiated != FALSE);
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
