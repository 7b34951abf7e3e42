#pragma once
// Finding, starting and stopping the Claude desktop app: its three executable places, its AppX
// package, and the PowerShell scripts that test, close and start it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reports.h"
#include "core/setup_error.h"
#include "system/files/user_dirs.h"
#include "system/processes/app_scripts.h"
#include "system/processes/process_runner.h"

namespace qv {

inline constexpr std::string_view kClaudeAppPackageName = "Claude";
inline constexpr std::string_view kClaudeAppApplicationId = "Claude_pzs8sxrjxfjjc!Claude";
inline constexpr std::string_view kClaudeAppProcessName = "Claude";
inline constexpr std::string_view kClaudeAppWingetId = "Anthropic.Claude";
// The package's install location: WindowsApps\Claude_<version>_<arch>__<publisher id>.
inline constexpr std::string_view kClaudeAppPackagePlace =
    "*\\WindowsApps\\Claude_*__pzs8sxrjxfjjc\\*";

// Where an installer puts the app's executable, in the order they are tried.
std::vector<std::filesystem::path> claude_app_executables(const UserDirs& dirs);

// The first of those that is a regular file.
std::optional<std::filesystem::path> installed_claude_app_executable(const UserDirs& dirs);

// Whether the app is installed as an AppX package. Its failures are the question's own.
Result<bool> claude_app_packaged(const ProcessTiming& timing);

// Installed as an executable, or else as a package.
Result<InstallState> claude_app_installation(const UserDirs& dirs, const ProcessTiming& timing);

// The script fragment that starts the app ("; ..."): the packaged start when it is a package,
// else the first executable found; nullopt when there is nothing to start.
std::optional<std::string> claude_app_start_fragment(bool packaged, const UserDirs& dirs);

// Where the app's processes run from: the package's install location (any version, any volume)
// and the folders of the executable candidates. Claude Code's sessions (a claude.exe from the
// native installer, npm or winget) run elsewhere and are never the app's.
AppPlaces claude_app_places(const UserDirs& dirs);

// Whether the app runs (Claude Code's sessions aside); any failure counts as not running.
bool claude_app_running(const UserDirs& dirs, const ProcessTiming& timing);

}  // namespace qv
