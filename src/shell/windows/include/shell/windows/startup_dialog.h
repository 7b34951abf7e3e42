#pragma once
// The start-up notice as a native message box.

#include "shell/windows/startup_notice.h"

namespace qv::shell {

// A message box with Yes and No when a download is offered (Yes opens Microsoft's download page in
// the default browser), with OK otherwise. Returns when the user has answered.
void show_startup_dialog(const StartupNotice& notice);

}  // namespace qv::shell
