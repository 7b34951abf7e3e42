#include "platform/windows/wide_text.h"
#include "shell/page_origin.h"
#include "shell/page_web_messages.h"
#include "shell/windows/webview2_callback.h"
#include "shell/windows/webview2_shell.h"

namespace qv::shell {

using platform::windows::to_wide;
using namespace webview2;

namespace {

HRESULT on_web_message(WebView2Shell& shell, ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR source = nullptr;
  HRESULT result = args->get_Source(&source);
  if (FAILED(result)) return result;
  // Only the app's own page talks to the command layer.
  if (!is_app_address(take_runtime_text(source))) return S_OK;
  LPWSTR json = nullptr;
  result = args->get_WebMessageAsJson(&json);
  if (FAILED(result)) return result;
  auto message = read_page_web_message(take_runtime_text(json));
  // Without an id there is no promise to answer.
  if (!message) return S_OK;
  shell.requests.handle(message->request, [&shell, id = message->id](std::string envelope) {
    if (!shell.view) return;
    shell.view->PostWebMessageAsJson(to_wide(reply_web_message(id, envelope)).c_str());
  });
  return S_OK;
}

}  // namespace

HRESULT connect_page_requests(WebView2Shell& shell) {
  EventRegistrationToken token{};
  return shell.view->add_WebMessageReceived(
      WebView2Callback<ICoreWebView2WebMessageReceivedEventHandler>::create(
          [&shell](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            return on_web_message(shell, args);
          })
          .get(),
      &token);
}

}  // namespace qv::shell
