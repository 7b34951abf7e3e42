#include "shell/windows/webview2_window.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/windows/wide_text.h"
#include "shell/page_origin.h"
#include "shell/windows/app_resources.h"
#include "shell/windows/webview2_callback.h"
#include "shell/windows/webview2_geometry.h"
#include "shell/windows/webview2_shell.h"
#include "shell/windows/window_theme.h"

namespace qv::shell {
namespace {

using platform::windows::ComRef;
using platform::windows::error_text;
using platform::windows::to_wide;
using namespace webview2;

constexpr wchar_t kWindowClass[] = L"QuorvaneSetupWindow";

struct EnvironmentRequest {
  CreateEnvironmentFunction create = nullptr;
  int runtime_kind = kInstalledRuntime;
  std::wstring user_data_folder;
  int attempts_left = 1;
};

std::string hresult_text(const char* what, HRESULT result) {
  return std::string(what) + ": " + error_text(static_cast<DWORD>(result));
}

// The shell could not start: the reason is kept and the window goes, which ends the loop.
void fail(WebView2Shell& shell, std::string reason) {
  if (shell.failure.empty()) shell.failure = std::move(reason);
  if (shell.window != nullptr) DestroyWindow(shell.window);
}

void fit_view_to_window(WebView2Shell& shell) {
  if (!shell.controller) return;
  RECT client{};
  GetClientRect(shell.window, &client);
  shell.controller->put_Bounds(client);
}

HRESULT on_controller(WebView2Shell& shell, HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(shell,
         hresult_text("the web view could not be created", FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  shell.controller = ComRef<ICoreWebView2Controller>::share(controller);
  result = controller->get_CoreWebView2(shell.view.put());
  if (SUCCEEDED(result) && !shell.view) result = E_NOINTERFACE;
  const char* step = "the web view could not be reached";
  bool context_menus_filtered = false;
  if (SUCCEEDED(result)) {
    step = "the context menu could not be filtered";
    result = filter_context_menus(shell);
    context_menus_filtered = result == S_OK;
  }
  if (SUCCEEDED(result)) {
    step = "the web view's settings could not be applied";
    result = configure_view_settings(*shell.view.get(), context_menus_filtered);
  }
  if (SUCCEEDED(result)) {
    step = "the page files could not be served";
    result = serve_page_files(shell);
  }
  if (SUCCEEDED(result)) {
    step = "the page could not be kept on its origin";
    result = keep_view_on_page(shell);
  }
  if (SUCCEEDED(result)) {
    step = "the page requests could not be connected";
    result = connect_page_requests(shell);
  }
  if (SUCCEEDED(result)) {
    step = "the page could not be opened";
    result = shell.view->Navigate(to_wide(kAppFirstPage).c_str());
  }
  if (FAILED(result)) {
    fail(shell, hresult_text(step, result));
    return S_OK;
  }
  shell.events.attach(shell.view.get());
  fit_view_to_window(shell);
  ShowWindow(shell.window, SW_SHOWNORMAL);
  SetForegroundWindow(shell.window);
  shell.controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return S_OK;
}

// Asks the runtime for an environment; its answer comes to on_environment.
HRESULT request_environment(WebView2Shell& shell, const EnvironmentRequest& request);

HRESULT on_environment(WebView2Shell& shell, const EnvironmentRequest& request, HRESULT result,
                       ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A first failure is often passing (a browser process of the same profile still ending):
    // the loaders ask once more before giving up.
    if (request.attempts_left > 0) {
      EnvironmentRequest again = request;
      --again.attempts_left;
      const HRESULT started = request_environment(shell, again);
      if (SUCCEEDED(started)) return S_OK;
      result = started;
    }
    fail(shell, hresult_text("the WebView2 environment could not be created",
                             FAILED(result) ? result : E_FAIL));
    return S_OK;
  }
  shell.environment = ComRef<ICoreWebView2Environment>::share(environment);
  result = environment->CreateCoreWebView2Controller(
      shell.window,
      WebView2Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::create(
          [&shell](HRESULT done, ICoreWebView2Controller* controller) {
            return on_controller(shell, done, controller);
          })
          .get());
  if (FAILED(result)) fail(shell, hresult_text("the web view could not be created", result));
  return S_OK;
}

HRESULT request_environment(WebView2Shell& shell, const EnvironmentRequest& request) {
  return request.create(
      true, request.runtime_kind, request.user_data_folder.c_str(), nullptr,
      WebView2Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::create(
          [&shell, request](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment(shell, request, result, environment);
          })
          .get());
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* shell = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  if (shell == nullptr) return DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WindowMainThread::kRunPostedWork:
      shell->main_thread.run_posted_work();
      return 0;
    case WM_GETMINMAXINFO:
      limit_minimum_size(window, *reinterpret_cast<MINMAXINFO*>(lparam));
      return 0;
    case WM_SIZE:
      fit_view_to_window(*shell);
      return 0;
    case WM_MOVE:
      if (shell->controller) shell->controller->NotifyParentWindowPositionChanged();
      return 0;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      fit_view_to_window(*shell);
      return 0;
    }
    case WM_SETTINGCHANGE:
      // The user switched between light and dark app mode.
      if (lparam != 0 &&
          std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet") {
        follow_system_theme(window);
      }
      return DefWindowProcW(window, message, wparam, lparam);
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE && shell->controller) {
        shell->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      }
      return 0;
    case WM_DESTROY:
      shell->events.detach();
      if (shell->controller) shell->controller->Close();
      shell->view.reset();
      shell->controller.reset();
      shell->environment.reset();
      shell->window = nullptr;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

HWND create_window(WebView2Shell& shell) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = window_procedure;
  window_class.hInstance = instance;
  // The app's icon from the executable's resources; a host without them (a test) gets the
  // system's.
  window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(QV_IDI_APP));
  if (window_class.hIcon == nullptr) window_class.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  window_class.hIconSm = static_cast<HICON>(
      LoadImageW(instance, MAKEINTRESOURCEW(QV_IDI_APP), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                 GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
  window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  RegisterClassExW(&window_class);
  const HWND window =
      CreateWindowExW(kWindowExStyle, kWindowClass, to_wide(shell.brand.app_name).c_str(),
                      kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                      nullptr, nullptr, instance, &shell);
  if (window != nullptr) {
    follow_system_theme(window);
    size_for_initial_client(window);
  }
  return window;
}

// The apartment the runtime's objects live in, for as long as the window runs.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

}  // namespace

std::expected<int, std::string> run_webview2_window(const WebView2WindowOptions& options) {
  ComApartment apartment;
  if (FAILED(apartment.result())) {
    return std::unexpected(hresult_text("COM could not be initialised", apartment.result()));
  }
  // The runtime stays loaded until the process ends: its threads may outlive the window.
  // Its own folder for the libraries it needs, then the system's; never the executable's folder.
  const HMODULE client =
      LoadLibraryExW(options.client_dll.wstring().c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (client == nullptr) {
    return std::unexpected("the WebView2 runtime " + options.client_dll.string() +
                           " could not be loaded: " + error_text(GetLastError()));
  }
  const auto create_environment = reinterpret_cast<CreateEnvironmentFunction>(
      reinterpret_cast<void*>(GetProcAddress(client, kCreateEnvironmentExport)));
  if (create_environment == nullptr) {
    return std::unexpected("the WebView2 runtime " + options.client_dll.string() + " has no " +
                           kCreateEnvironmentExport);
  }

  auto shell = std::make_unique<WebView2Shell>();
  shell->window = create_window(*shell);
  if (shell->window == nullptr) {
    return std::unexpected("the window could not be created: " + error_text(GetLastError()));
  }
  shell->main_thread.attach(shell->window);

  const EnvironmentRequest request{
      create_environment, options.fixed_version_runtime ? kFixedVersionRuntime : kInstalledRuntime,
      options.user_data_folder.wstring(), 1};
  const HRESULT started = request_environment(*shell, request);
  if (FAILED(started))
    fail(*shell, hresult_text("the WebView2 environment could not be created", started));

  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  shell->events.detach();
  if (!shell->failure.empty()) return std::unexpected(shell->failure);
  // Work still running (an installer can take half an hour) keeps this shell to the end.
  stop_pool_or_exit(shell->pool, 0);
  return 0;
}

}  // namespace qv::shell
