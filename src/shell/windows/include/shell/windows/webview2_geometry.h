#pragma once
// The window's sizes (shell/window_sizes.h) at a window's DPI: the client area it opens with and
// the smallest client area it can be made.

#include <windows.h>

#include "shell/window_sizes.h"

namespace qv::shell {

inline constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW;
inline constexpr DWORD kWindowExStyle = 0;

// The outer window size, frame included, for a client area of logical size width × height at
// `dpi` (96 is 100 %).
SIZE window_size_for_client(int width, int height, UINT dpi);

// Opens `window` at the initial client size for its DPI, keeping its position.
void size_for_initial_client(HWND window);

// Fills WM_GETMINMAXINFO's smallest tracking size for the window's DPI.
void limit_minimum_size(HWND window, MINMAXINFO& limits);

}  // namespace qv::shell
