#pragma once
// Installing and removing a desktop app through its channels: winget (with the download page as
// fallback) to install; its AppX package, or winget when it was not installed as one, to remove.
// The app answers where it stands; this is the one procedure both desktop apps follow.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/reports.h"
#include "system/processes/process_runner.h"

namespace qv {

struct DesktopPackage {
  TargetId target = TargetId::claude_app;
  std::string_view install_label;    // log label of the install, e.g. claude-app
  std::string_view uninstall_label;  // log label of the removal
  std::string_view package_name;     // the AppX package's name
  std::string_view winget_id;
  std::optional<std::string_view> winget_source;  // none: exact search
  std::string page;                               // the vendor's official download page
  std::function<Result<InstallState>()> installation;
  std::function<Result<bool>()> packaged;  // installed as an AppX package
  // Whether the app is still there once its package was removed; none: `installation` again.
  std::function<Result<InstallState>()> installation_after_package_removal;
};

// Already installed, or `installing` progress and then winget or the page.
Result<InstallReport> install_desktop_package(const DesktopPackage& app, ProgressSink& progress,
                                              const ProcessTiming& timing);

// Already absent, or removed through the channel it came by; still installed afterwards is a
// failure.
Result<UninstallReport> uninstall_desktop_package(const DesktopPackage& app, ProgressSink& progress,
                                                  const ProcessTiming& timing);

}  // namespace qv
