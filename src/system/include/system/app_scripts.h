#pragma once
// PowerShell script templates for testing, closing and starting a desktop application, the
// terminal script, and the operations built on them.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "system/process_runner.h"

namespace qv {

// Templates; placeholders in braces are replaced by plain substitution of every occurrence.
inline constexpr std::string_view kRunningTestTemplate =
    "if (Get-Process -Name '{process}' -ErrorAction SilentlyContinue | Where-Object { -not "
    "$_.Path -or -not $_.Path.StartsWith('{excluded}', [StringComparison]::OrdinalIgnoreCase) }) "
    "{ 'yes' } else { 'no' }";
inline constexpr std::string_view kCloseTemplate =
    "Get-Process -Name '{process}' -ErrorAction SilentlyContinue | Where-Object { -not $_.Path "
    "-or -not $_.Path.StartsWith('{excluded}', [StringComparison]::OrdinalIgnoreCase) } | "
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

// `excluded` and `exe` are plain paths: they are quoted here. The other names are inserted as
// they are.
std::string running_test_script(std::string_view process, std::string_view excluded);
std::string close_script(std::string_view process, std::string_view excluded, int wait_seconds);
std::string start_packaged_fragment(std::string_view app_id);
std::string start_executable_fragment(std::string_view exe);
std::string appx_test_script(std::string_view name);
std::string terminal_script(std::string_view binary);
// A start fragment used alone: its leading "; " dropped.
std::string standalone(std::string_view fragment);

// Whether a process of that name runs outside `excluded`; any failure counts as not running.
bool app_running(std::string_view process, std::string_view excluded,
                 const ProcessTiming& timing = kProductTiming);
// Closes the app (waiting 2 seconds); callers turn a failure into a warning.
Status close_app(TargetId target, std::string_view label, std::string_view process,
                 std::string_view excluded, const ProcessTiming& timing = kProductTiming);
// Closes the app and runs one start fragment in the same script.
Status restart_app(TargetId target, std::string_view label, std::string_view process,
                   std::string_view excluded, std::string_view start_fragment,
                   const ProcessTiming& timing = kProductTiming);
// Runs one start fragment alone; the captured output on success.
Result<std::string> start_app(std::string_view start_fragment,
                              const ProcessTiming& timing = kProductTiming);

}  // namespace qv
