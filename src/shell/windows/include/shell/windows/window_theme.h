#pragma once
// The title bar follows the system's app theme: dark when Windows' "app mode" is dark.

#include <windows.h>

namespace qv::shell {

// Reads the user's choice and sets the window's frame to match; called when the window is made
// and again whenever the system's colours change (WM_SETTINGCHANGE "ImmersiveColorSet").
void follow_system_theme(HWND window);

}  // namespace qv::shell
