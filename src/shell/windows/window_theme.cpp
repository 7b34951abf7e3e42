#include "shell/windows/window_theme.h"

namespace qv::shell {
namespace {

// Windows 10 20H1 and later; the attribute is ignored by systems that do not know it.
constexpr DWORD kUseImmersiveDarkMode = 20;  // DWMWA_USE_IMMERSIVE_DARK_MODE

// Settings → Personalisation → Colours → "Choose your default app mode": 0 is dark. Absent (an
// older Windows) is light.
bool system_uses_dark_apps() {
  DWORD light = 1;
  DWORD size = sizeof light;
  const LSTATUS status = ::RegGetValueW(
      HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
      L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return status == ERROR_SUCCESS && light == 0;
}

using SetWindowAttribute = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// dwmapi from the system folder only, when first needed: a load-time import would be searched
// for beside the executable too.
SetWindowAttribute set_window_attribute() {
  static const SetWindowAttribute function = [] {
    const HMODULE dwm = ::LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return dwm == nullptr ? nullptr
                          : reinterpret_cast<SetWindowAttribute>(reinterpret_cast<void*>(
                                ::GetProcAddress(dwm, "DwmSetWindowAttribute")));
  }();
  return function;
}

}  // namespace

void follow_system_theme(HWND window) {
  const SetWindowAttribute set = set_window_attribute();
  if (set == nullptr) return;
  const BOOL dark = system_uses_dark_apps() ? TRUE : FALSE;
  // A system without the attribute refuses it; the frame then stays as the system draws it.
  (void)set(window, kUseImmersiveDarkMode, &dark, sizeof dark);
}

}  // namespace qv::shell
