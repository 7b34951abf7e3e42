#include "shell/windows/webview2_shell.h"

namespace qv::shell {

using platform::windows::ComRef;
using namespace webview2;

HRESULT configure_view_settings(ICoreWebView2& view, bool context_menus_filtered) {
  ComRef<ICoreWebView2Settings> settings;
  HRESULT result = view.get_Settings(settings.put());
  if (FAILED(result)) return result;
  const struct {
    HRESULT (STDMETHODCALLTYPE ICoreWebView2Settings::*put)(BOOL);
    BOOL value;
  } choices[] = {
      {&ICoreWebView2Settings::put_IsScriptEnabled, TRUE},
      {&ICoreWebView2Settings::put_IsWebMessageEnabled, TRUE},
      {&ICoreWebView2Settings::put_AreDevToolsEnabled, FALSE},
      // Filtered, the default menus keep their editing items; unfiltered (an older runtime),
      // they would offer the whole browser menu.
      {&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled,
       context_menus_filtered ? TRUE : FALSE},
      {&ICoreWebView2Settings::put_IsStatusBarEnabled, FALSE},
      {&ICoreWebView2Settings::put_IsZoomControlEnabled, FALSE},
      {&ICoreWebView2Settings::put_AreHostObjectsAllowed, FALSE},
  };
  for (const auto& choice : choices) {
    result = (settings.get()->*choice.put)(choice.value);
    if (FAILED(result)) return result;
  }
  // Reload, print, find, zoom and developer-tool keys. Every runtime of this decade has the
  // third settings interface; an older one keeps its keys rather than failing the window.
  if (auto keys = settings.query<ICoreWebView2Settings3>()) {
    result = keys->put_AreBrowserAcceleratorKeysEnabled(FALSE);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

}  // namespace qv::shell
