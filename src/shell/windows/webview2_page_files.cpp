#include <shlwapi.h>

#include "app/page_assets.h"
#include "platform/windows/wide_text.h"
#include "shell/page_origin.h"
#include "shell/windows/webview2_callback.h"
#include "shell/windows/webview2_shell.h"

namespace qv::shell {

using platform::windows::ComRef;
using platform::windows::to_wide;
using namespace webview2;

namespace {

struct Answer {
  int status;
  const wchar_t* reason;
  std::string_view bytes;
  std::string_view mime_type;
};

Answer answer_for(std::string_view address) {
  const auto asset = is_app_address(address)
                         ? find_page_asset(embedded_page_files(), app_address_path(address))
                         : std::nullopt;
  if (!asset) return {404, L"Not Found", "not found", "text/plain; charset=utf-8"};
  return {200, L"OK", asset->bytes, asset->mime_type};
}

HRESULT answer_request(WebView2Shell& shell, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  HRESULT result = args->get_Request(request.put());
  if (FAILED(result)) return result;
  LPWSTR uri = nullptr;
  result = request->get_Uri(&uri);
  if (FAILED(result)) return result;
  const Answer answer = answer_for(take_runtime_text(uri));

  ComRef<IStream> content = ComRef<IStream>::adopt(SHCreateMemStream(
      reinterpret_cast<const BYTE*>(answer.bytes.data()), static_cast<UINT>(answer.bytes.size())));
  if (!content) return E_OUTOFMEMORY;
  ComRef<ICoreWebView2WebResourceResponse> response;
  result = shell.environment->CreateWebResourceResponse(
      content.get(), answer.status, answer.reason,
      to_wide(page_response_headers(answer.mime_type)).c_str(), response.put());
  if (FAILED(result)) return result;
  return args->put_Response(response.get());
}

}  // namespace

HRESULT serve_page_files(WebView2Shell& shell) {
  HRESULT result = shell.view->AddWebResourceRequestedFilter(to_wide(kAppOriginFilter).c_str(),
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  EventRegistrationToken token{};
  return shell.view->add_WebResourceRequested(
      WebView2Callback<ICoreWebView2WebResourceRequestedEventHandler>::create(
          [&shell](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answer_request(shell, args);
          })
          .get(),
      &token);
}

}  // namespace qv::shell
