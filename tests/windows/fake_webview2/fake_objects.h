#pragma once
// The fake runtime's objects. Every declared method answers E_NOTIMPL unless the fake needs it,
// so a call the window was not expected to make fails loudly.

#include <shlwapi.h>

#include <string>

#include "fake_runtime.h"
#include "platform/windows/com_object.h"
#include "platform/windows/webview2_interfaces.h"

namespace qv::fake_webview2 {

using platform::windows::ComObject;
using platform::windows::ComRef;
using namespace webview2;

#define QV_FAKE_NOT_IMPLEMENTED(name, params)      \
  HRESULT STDMETHODCALLTYPE name params override { \
    return E_NOTIMPL;                              \
  }

struct NotImplementedEnvironment : ComObject<ICoreWebView2Environment> {
  QV_ENVIRONMENT_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedController : ComObject<ICoreWebView2Controller> {
  QV_CONTROLLER_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
// The view answers for every version up to ICoreWebView2_11, as a runtime of 2022 or later does.
struct NotImplementedView
    : ComObject<ICoreWebView2_11, ICoreWebView2_10, ICoreWebView2_9, ICoreWebView2_8,
                ICoreWebView2_7, ICoreWebView2_6, ICoreWebView2_5, ICoreWebView2_4, ICoreWebView2_3,
                ICoreWebView2_2, ICoreWebView2> {
  QV_WEBVIEW_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_2_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_3_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_4_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_5_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_6_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_7_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_8_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_9_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_10_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_WEBVIEW_11_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedSettings
    : ComObject<ICoreWebView2Settings3, ICoreWebView2Settings2, ICoreWebView2Settings> {
  QV_SETTINGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_SETTINGS2_METHODS(QV_FAKE_NOT_IMPLEMENTED)
  QV_SETTINGS3_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedRequest : ComObject<ICoreWebView2WebResourceRequest> {
  QV_REQUEST_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedResponse : ComObject<ICoreWebView2WebResourceResponse> {
  QV_RESPONSE_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedResourceArgs : ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
  QV_RESOURCE_ARGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedNavigationArgs : ComObject<ICoreWebView2NavigationStartingEventArgs> {
  QV_NAVIGATION_ARGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedNewWindowArgs : ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
  QV_NEW_WINDOW_ARGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedMessageArgs : ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
  QV_MESSAGE_ARGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedMenuItem : ComObject<ICoreWebView2ContextMenuItem> {
  QV_CONTEXT_MENU_ITEM_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedMenuItems : ComObject<ICoreWebView2ContextMenuItemCollection> {
  QV_CONTEXT_MENU_ITEMS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedMenuTarget : ComObject<ICoreWebView2ContextMenuTarget> {
  QV_CONTEXT_MENU_TARGET_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};
struct NotImplementedMenuArgs : ComObject<ICoreWebView2ContextMenuRequestedEventArgs> {
  QV_CONTEXT_MENU_ARGS_METHODS(QV_FAKE_NOT_IMPLEMENTED)
};

// A response the window built with CreateWebResourceResponse.
class FakeResponse final : public NotImplementedResponse {
 public:
  FakeResponse(int status, std::string reason, std::string headers, std::string body)
      : status(status),
        reason(std::move(reason)),
        headers(std::move(headers)),
        body(std::move(body)) {}
  const int status;
  const std::string reason;
  const std::string headers;
  const std::string body;
};

class FakeRequest final : public NotImplementedRequest {
 public:
  explicit FakeRequest(std::string uri) : uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = runtime_text(uri_);
    return S_OK;
  }

 private:
  std::string uri_;
};

class FakeResourceArgs final : public NotImplementedResourceArgs {
 public:
  explicit FakeResourceArgs(std::string uri)
      : request_(ComRef<ICoreWebView2WebResourceRequest>::adopt(new FakeRequest(std::move(uri)))) {}
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    request_->AddRef();
    *request = request_.get();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = ComRef<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  // Only responses this runtime created can be read back.
  const FakeResponse* response() const { return static_cast<const FakeResponse*>(response_.get()); }

 private:
  ComRef<ICoreWebView2WebResourceRequest> request_;
  ComRef<ICoreWebView2WebResourceResponse> response_;
};

class FakeNavigationArgs final : public NotImplementedNavigationArgs {
 public:
  FakeNavigationArgs(std::string uri, bool user_initiated)
      : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = runtime_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancelled = cancel != FALSE;
    return S_OK;
  }
  bool cancelled = false;

 private:
  std::string uri_;
  bool user_initiated_;
};

class FakeNewWindowArgs final : public NotImplementedNewWindowArgs {
 public:
  FakeNewWindowArgs(std::string uri, bool user_initiated)
      : uri_(std::move(uri)), user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override {
    *uri = runtime_text(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override {
    *value = user_initiated_ ? TRUE : FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL value) override {
    handled = value != FALSE;
    return S_OK;
  }
  bool handled = false;

 private:
  std::string uri_;
  bool user_initiated_;
};

class FakeMessageArgs final : public NotImplementedMessageArgs {
 public:
  FakeMessageArgs(std::string source, std::string json)
      : source_(std::move(source)), json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
    *source = runtime_text(source_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    *json = runtime_text(json_);
    return S_OK;
  }

 private:
  std::string source_;
  std::string json_;
};

// The settings object records every switch the window sets.
class FakeSettings final : public NotImplementedSettings {
 public:
#define QV_FAKE_RECORDED_SETTING(name)                             \
  HRESULT STDMETHODCALLTYPE put_##name(BOOL value) override {      \
    record("setting", std::string(#name) + (value ? "=1" : "=0")); \
    return S_OK;                                                   \
  }
  QV_FAKE_RECORDED_SETTING(IsScriptEnabled)
  QV_FAKE_RECORDED_SETTING(IsWebMessageEnabled)
  QV_FAKE_RECORDED_SETTING(AreDefaultScriptDialogsEnabled)
  QV_FAKE_RECORDED_SETTING(IsStatusBarEnabled)
  QV_FAKE_RECORDED_SETTING(AreDevToolsEnabled)
  QV_FAKE_RECORDED_SETTING(AreDefaultContextMenusEnabled)
  QV_FAKE_RECORDED_SETTING(AreHostObjectsAllowed)
  QV_FAKE_RECORDED_SETTING(IsZoomControlEnabled)
  QV_FAKE_RECORDED_SETTING(IsBuiltInErrorPageEnabled)
  QV_FAKE_RECORDED_SETTING(AreBrowserAcceleratorKeysEnabled)
#undef QV_FAKE_RECORDED_SETTING
};

// The web view; defined in fake_view.cpp.
ComRef<ICoreWebView2> make_view(HWND parent);

// Right-clicks on the page as a user makes them, each with the items the runtime offers there;
// the journal gets what the window's handler left of each menu. Defined in fake_context_menu.cpp.
void play_context_menus(ICoreWebView2* sender,
                        ICoreWebView2ContextMenuRequestedEventHandler* handler);

}  // namespace qv::fake_webview2
