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
#include "system/process_runner.h"
#include "system/user_dirs.h"

namespace qv {

inline constexpr std::string_view kClaudeAppPackageName = "Claude";
inline constexpr std::string_view kClaudeAppApplicationId = "Claude_pzs8sxrjxfjjc!Claude";
inline constexpr std::string_view kClaudeAppProcessName = "Claude";
inline constexpr std::string_view kClaudeAppWingetId = "Anthropic.Claude";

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

// Where the command-line tool of the same name lives; its processes are not the app's.
std::string claude_app_excluded_folder(const UserDirs& dirs);

// Whether the app runs (the command-line tool aside); any failure counts as not running.
bool claude_app_running(const UserDirs& dirs, const ProcessTiming& timing);

}  // namespace qv
