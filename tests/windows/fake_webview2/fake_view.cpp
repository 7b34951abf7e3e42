#include <cstdint>
#include <cstdio>
#include <vector>

#include "fake_objects.h"

namespace qv::fake_webview2 {
namespace {

// Matches the runtime's filter wildcards: `*` any run of characters, `?` one character.
bool matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (matches(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  if (text.empty()) return false;
  if (pattern.front() != '?' && pattern.front() != text.front()) return false;
  return matches(pattern.substr(1), text.substr(1));
}

std::string fnv1a(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char byte : bytes) {
    hash ^= byte;
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string one_line(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n")) {
    text.replace(at, 2, " | ");
  }
  return text;
}

// The origin part of an address: "https://host" of "https://host/path".
std::string origin_of(std::string_view address) {
  const std::size_t host = address.find("://");
  if (host == std::string_view::npos) return std::string(address);
  return std::string(address.substr(0, address.find('/', host + 3)));
}

class FakeView final : public NotImplementedView {
 public:
  explicit FakeView(HWND parent) : parent_(parent) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
    settings_->AddRef();
    *settings = settings_.get();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    const std::string address = utf8(uri);
    record("navigate", address);
    // Steps keep the view alive: the window may let go of it before they run.
    const auto self = ComRef<ICoreWebView2>::share(this);
    later([this, self, address] { play_page(address); });
    // However the page's side goes, the window closes in the end.
    later(
        [this, self] {
          if (closing_) return;
          record("timeout", "the page's side did not finish");
          PostMessageW(parent_, WM_CLOSE, 0, 0);
        },
        30000);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken*) override {
    navigation_ = ComRef<ICoreWebView2NavigationStartingEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken*) override {
    new_window_ = ComRef<ICoreWebView2NewWindowRequestedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken*) override {
    resources_ = ComRef<ICoreWebView2WebResourceRequestedEventHandler>::share(handler);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(
      LPCWSTR const uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT const context) override {
    filters_.push_back(utf8(uri));
    record("filter", utf8(uri) + " context=" + std::to_string(static_cast<int>(context)));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_ContextMenuRequested(
      ICoreWebView2ContextMenuRequestedEventHandler* handler, EventRegistrationToken*) override {
    context_menus_ = ComRef<ICoreWebView2ContextMenuRequestedEventHandler>::share(handler);
    return S_OK;
  }
  // QV_FAKE_WEBVIEW2_FAIL=webview2_11: a runtime older than 100.0.1185.39, without the
  // interface of the ContextMenuRequested event.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (failing("webview2_11") && same_guid(id, kInterfaceId<ICoreWebView2_11>)) {
      if (out != nullptr) *out = nullptr;
      return E_NOINTERFACE;
    }
    return NotImplementedView::QueryInterface(id, out);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken*) override {
    messages_ = ComRef<ICoreWebView2WebMessageReceivedEventHandler>::share(handler);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    const std::string message = utf8(json);
    record("posted", message);
    if (message.starts_with(R"({"id":1,)")) got_urls_ = true;
    if (message.starts_with(R"({"id":2,)")) got_second_reply_ = true;
    if (message.starts_with(R"({"event":"setup-progress")")) got_progress_ = true;
    if (got_urls_ && got_second_reply_ && got_progress_ && !resizing_) {
      resizing_ = true;
      later([this, self = ComRef<ICoreWebView2>::share(this)] { resize_window(); });
    }
    return S_OK;
  }

 private:
  void play_page(const std::string& first_page) {
    navigate(first_page, false);
    const std::string origin = origin_of(first_page);
    for (const char* path : {"/index.html", "/assets/page.js", "/assets/no-such-file.js"}) {
      request(origin + path);
    }
    request("https://example.com/app.js");
    navigate("https://example.com/elsewhere", false);
    open_window("https://example.com/popup", false);
    post_message("https://example.com/", R"({"id":99,"request":{"kind":"app_version"}})");
    post_message(first_page, R"({"request":{"kind":"app_version"}})");
    post_message(first_page,
                 R"({"id":1,"request":{"kind":"invoke","command":"get_urls","args":{}}})");
    post_message(
        first_page,
        R"({"id":2,"request":{"kind":"invoke","command":"unconfigure_target","args":{"id":"claude_cli"}}})");
    if (!context_menus_) return record("context-menu", "no-handler");
    play_context_menus(this, context_menus_.get());
  }

  void navigate(const std::string& address, bool user_initiated) {
    if (!navigation_) return record("navigation", address + " no-handler");
    auto args = ComRef<FakeNavigationArgs>::adopt(new FakeNavigationArgs(address, user_initiated));
    const HRESULT result = navigation_->Invoke(this, args.get());
    record("navigation", address + " cancelled=" + (args->cancelled ? "1" : "0") +
                             " result=" + std::to_string(result));
  }

  void request(const std::string& address) {
    bool filtered = false;
    for (const std::string& filter : filters_) filtered = filtered || matches(filter, address);
    if (!filtered || !resources_) return record("unfiltered", address);
    auto args = ComRef<FakeResourceArgs>::adopt(new FakeResourceArgs(address));
    const HRESULT result = resources_->Invoke(this, args.get());
    const FakeResponse* response = args->response();
    if (response == nullptr) {
      return record("response", address + " none result=" + std::to_string(result));
    }
    record("response",
           address + " status=" + std::to_string(response->status) + " reason=" + response->reason +
               " bytes=" + std::to_string(response->body.size()) +
               " hash=" + fnv1a(response->body) + " headers=" + one_line(response->headers));
  }

  void open_window(const std::string& address, bool user_initiated) {
    if (!new_window_) return record("new-window", address + " no-handler");
    auto args = ComRef<FakeNewWindowArgs>::adopt(new FakeNewWindowArgs(address, user_initiated));
    new_window_->Invoke(this, args.get());
    record("new-window", address + " handled=" + (args->handled ? "1" : "0"));
  }

  void post_message(const std::string& source, const std::string& json) {
    if (!messages_) return record("message", json + " no-handler");
    auto args = ComRef<FakeMessageArgs>::adopt(new FakeMessageArgs(source, json));
    messages_->Invoke(this, args.get());
    record("message", source + " " + json);
  }

  void resize_window() {
    RECT frame{};
    GetWindowRect(parent_, &frame);
    SetWindowPos(parent_, nullptr, 0, 0, frame.right - frame.left + 100,
                 frame.bottom - frame.top + 80, SWP_NOMOVE | SWP_NOZORDER);
    const auto self = ComRef<ICoreWebView2>::share(this);
    later(
        [this, self] {
          record("resized", "");
          // Smaller than the window allows: the system keeps the minimum.
          SetWindowPos(parent_, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
          RECT client{};
          GetClientRect(parent_, &client);
          record("shrunk", "client=" + std::to_string(client.right - client.left) + "x" +
                               std::to_string(client.bottom - client.top));
          closing_ = true;
          // QV_FAKE_WEBVIEW2_HOLD_MS keeps the window open longer, to look at it from outside.
          const std::string hold = setting(L"QV_FAKE_WEBVIEW2_HOLD_MS");
          const UINT hold_ms = hold.empty() ? 0 : static_cast<UINT>(std::stoul(hold));
          later([this, self] { PostMessageW(parent_, WM_CLOSE, 0, 0); }, 200 + hold_ms);
        },
        200);
  }

  HWND parent_;
  ComRef<ICoreWebView2Settings> settings_ = ComRef<ICoreWebView2Settings>::adopt(new FakeSettings);
  ComRef<ICoreWebView2NavigationStartingEventHandler> navigation_;
  ComRef<ICoreWebView2NewWindowRequestedEventHandler> new_window_;
  ComRef<ICoreWebView2WebResourceRequestedEventHandler> resources_;
  ComRef<ICoreWebView2WebMessageReceivedEventHandler> messages_;
  ComRef<ICoreWebView2ContextMenuRequestedEventHandler> context_menus_;
  std::vector<std::string> filters_;
  bool got_urls_ = false;
  bool got_second_reply_ = false;
  bool got_progress_ = false;
  bool resizing_ = false;
  bool closing_ = false;
};

}  // namespace

ComRef<ICoreWebView2> make_view(HWND parent) {
  return ComRef<ICoreWebView2>::adopt(new FakeView(parent));
}

}  // namespace qv::fake_webview2
