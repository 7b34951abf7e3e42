#pragma once
// PowerShell script templates for testing, closing and starting a desktop application, the
// terminal script, and the operations built on them.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/processes/process_runner.h"

namespace qv {

// Templates; placeholders in braces are replaced by plain substitution of every occurrence.
// {filter} selects the app's own processes among those of its name (see app_process_filter).
inline constexpr std::string_view kRunningTestTemplate =
    "if (Get-Process -Name '{process}' -ErrorAction SilentlyContinue | Where-Object { {filter} }) "
    "{ 'yes' } else { 'no' }";
inline constexpr std::string_view kCloseTemplate =
    "Get-Process -Name '{process}' -ErrorAction SilentlyContinue | Where-Object { {filter} } | "
    "Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds {wait}";
inline constexpr std::string_view kStartPackagedTemplate =
    "; Start-Process -FilePath 'explorer.exe' -ArgumentList 'shell:AppsFolder\\{app_id}'";
inline constexpr std::string_view kStartExecutableTemplate = "; Start-Process -FilePath '{exe}'";
inline constexpr std::string_view kAppxTestTemplate =
    "if (Get-AppxPackage -Name '{name}' -ErrorAction SilentlyContinue) { 'yes' } else { 'no' }";
inline constexpr std::string_view kTerminalTemplate =
    "$env:VANTREL_API_KEY=[Environment]::GetEnvironmentVariable('VANTREL_API_KEY','User'); "
    "$env:Path=[Environment]::GetEnvironmentVariable('Path','Machine')+';'+[Environment]::"
    "GetEnvironmentVariable('Path','User'); {binary}";

std::string fill_template(std::string_view text,
                          const std::vector<std::pair<std::string_view, std::string>>& values);

// Where an app's processes run from. Get-Process matches the name whatever its case, so a name
// such as Claude also answers for other programs (every Claude Code session is a claude.exe): the
// app's processes are those whose executable lies in one of these places. A process whose path
// cannot be read (another user's, an elevated one) is never the app's.
struct AppPlaces {
  // PowerShell wildcard patterns (-like, case-insensitive) for a package's install location, such
  // as "*\WindowsApps\Name_*__publisher\*": fixed names, inserted as they are.
  std::vector<std::string> patterns;
  // Folders, each ending with its separator so a sibling folder of a longer name is not taken.
  std::vector<std::string> folders;
};

// "$_.Path -and ($_.Path -like '...' -or $_.Path.StartsWith('...', OrdinalIgnoreCase) ...)";
// with no place at all, "$false".
std::string app_process_filter(const AppPlaces& places);

// `exe` and the places' folders are plain paths: they are quoted here. The other names are
// inserted as they are.
std::string running_test_script(std::string_view process, const AppPlaces& places);
std::string close_script(std::string_view process, const AppPlaces& places, int wait_seconds);
std::string start_packaged_fragment(std::string_view app_id);
std::string start_executable_fragment(std::string_view exe);
std::string appx_test_script(std::string_view name);
std::string terminal_script(std::string_view binary);
// A start fragment used alone: its leading "; " dropped.
std::string standalone(std::string_view fragment);

// Whether a process of that name runs from one of the app's places; any failure counts as not
// running.
bool app_running(std::string_view process, const AppPlaces& places,
                 const ProcessTiming& timing = kProductTiming);
// Closes the app's processes (waiting 2 seconds); callers turn a failure into a warning.
Status close_app(TargetId target, std::string_view label, std::string_view process,
                 const AppPlaces& places, const ProcessTiming& timing = kProductTiming);
// Closes the app and runs one start fragment in the same script.
Status restart_app(TargetId target, std::string_view label, std::string_view process,
                   const AppPlaces& places, std::string_view start_fragment,
                   const ProcessTiming& timing = kProductTiming);
// Runs one start fragment alone; the captured output on success.
Result<std::string> start_app(std::string_view start_fragment,
                              const ProcessTiming& timing = kProductTiming);

}  // namespace qv
