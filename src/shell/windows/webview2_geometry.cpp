#include "shell/windows/webview2_geometry.h"

namespace qv::shell {

SIZE window_size_for_client(int width, int height, UINT dpi) {
  RECT frame{0, 0, MulDiv(width, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI),
             MulDiv(height, static_cast<int>(dpi), USER_DEFAULT_SCREEN_DPI)};
  AdjustWindowRectExForDpi(&frame, kWindowStyle, FALSE, kWindowExStyle, dpi);
  return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

void size_for_initial_client(HWND window) {
  const SIZE size =
      window_size_for_client(kInitialClientWidth, kInitialClientHeight, GetDpiForWindow(window));
  SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void limit_minimum_size(HWND window, MINMAXINFO& limits) {
  const SIZE size =
      window_size_for_client(kMinimumClientWidth, kMinimumClientHeight, GetDpiForWindow(window));
  limits.ptMinTrackSize.x = size.cx;
  limits.ptMinTrackSize.y = size.cy;
}

}  // namespace qv::shell
