#include "fake_objects.h"

namespace qv::fake_webview2 {
namespace {

std::string rect_text(const RECT& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + "," +
         std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

class FakeController final : public NotImplementedController {
 public:
  explicit FakeController(HWND parent) : parent_(parent), view_(make_view(parent)) {}

  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
    record("visible", visible ? "1" : "0");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
    *bounds = bounds_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
    bounds_ = bounds;
    RECT client{};
    GetClientRect(parent_, &client);
    record("bounds", rect_text(bounds) + " client=" + rect_text(client));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
    record("focus", std::to_string(static_cast<int>(reason)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override {
    record("close", "");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** view) override {
    view_->AddRef();
    *view = view_.get();
    return S_OK;
  }

 private:
  HWND parent_;
  RECT bounds_{};
  ComRef<ICoreWebView2> view_;
};

class FakeEnvironment final : public NotImplementedEnvironment {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
    RECT client{};
    GetClientRect(parent, &client);
    record("controller",
           "client=" + rect_text(client) + " dpi=" + std::to_string(GetDpiForWindow(parent)));
    auto done = ComRef<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    later([done, parent] {
      if (failing("controller")) {
        done->Invoke(E_ACCESSDENIED, nullptr);
        return;
      }
      auto controller = ComRef<ICoreWebView2Controller>::adopt(new FakeController(parent));
      done->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override {
    std::string body;
    char buffer[4096];
    ULONG read = 0;
    if (content != nullptr) {
      LARGE_INTEGER start{};
      content->Seek(start, STREAM_SEEK_SET, nullptr);
      while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &read)) && read > 0) {
        body.append(buffer, read);
      }
    }
    *response = new FakeResponse(status, utf8(reason), utf8(headers), std::move(body));
    return S_OK;
  }
};

}  // namespace
}  // namespace qv::fake_webview2

using namespace qv::fake_webview2;

// The client DLL's entry point, with the parameters the window passes.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(
        bool flag, int runtime_kind, PCWSTR user_data_folder, IUnknown* options,
        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  record("environment", "flag=" + std::to_string(flag ? 1 : 0) +
                            " kind=" + std::to_string(runtime_kind) +
                            " options=" + (options == nullptr ? "null" : "object") +
                            " user-data=" + utf8(user_data_folder));
  if (handler == nullptr) return E_POINTER;
  auto done = ComRef<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
  static int calls = 0;
  const bool fail_this_one =
      failing("environment") || (failing("environment-once") && ++calls == 1);
  later([done, fail_this_one] {
    if (fail_this_one) {
      done->Invoke(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), nullptr);
      return;
    }
    auto environment = ComRef<ICoreWebView2Environment>::adopt(new FakeEnvironment);
    done->Invoke(S_OK, environment.get());
  });
  return S_OK;
}
