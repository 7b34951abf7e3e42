#pragma once
// Installing and removing tools through their official channels: the vendor's PowerShell install
// script, winget (with the download page as fallback), global npm removal and AppX removal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/reports.h"
#include "system/processes/process_runner.h"

namespace qv {

struct PackageInstall {
  std::string label;                  // log label, e.g. claude-app
  std::string winget_id;              // e.g. Anthropic.Claude
  std::string page;                   // the vendor's official download page
  std::optional<std::string> source;  // winget source; none: exact search
  TargetId target = TargetId::claude_app;
  std::optional<std::string> scope;  // winget --scope (user, machine); none: winget's choice
};

// Turns off PowerShell's progress bar and forces TLS 1.2 for the download.
inline constexpr std::string_view kInstallScriptPreamble =
    "$ProgressPreference='SilentlyContinue';[Net.ServicePointManager]::SecurityProtocol=[Net."
    "SecurityProtocolType]::Tls12;";

// A failed removal prints the error as PowerShell would and exits with its HResult (such as
// 0x80073D02, the package in use), a code that reads the same in every language; an error without
// one exits with 1, never 0.
inline constexpr std::string_view kAppxRemoveTemplate =
    "try { Get-AppxPackage -Name '{name}' | Remove-AppxPackage -ErrorAction Stop } catch { $_ | "
    "Out-String; $code = $_.Exception.HResult; if (-not $code) { $code = 1 }; exit $code }";

// The preamble, then "irm ADDRESS | iex".
std::string install_script_command(std::string_view address);

// Downloads and runs the official install script through PowerShell, logged, with the install
// limit.
Status run_install_script(TargetId target, std::string_view label, std::string_view address,
                          ProgressSink& sink, const ProcessTiming& timing = kProductTiming);

// winget started and answered "--version" with exit code 0.
bool winget_available(const ProcessTiming& timing = kProductTiming);

// winget when available; otherwise, or when winget fails, the official page in the browser.
Result<InstallReport> install_package(const PackageInstall& package, ProgressSink& sink,
                                      const ProcessTiming& timing = kProductTiming);

// What a removal program's exit code says.
enum class ExitCodeMeaning : std::uint8_t {
  nothing,      // npm through cmd: 1 whatever went wrong
  result_code,  // winget's result code, or the HResult our removal script exits with
};

// A logged uninstall reporting `uninstalling` progress; `install_failed` is classified into
// `in_use`, `needs_admin` or `failed` by the exit code when it is a result code that tells,
// else by the text of the failure.
Status run_uninstall(const ProcessCommand& command, ProgressSink& sink,
                     const ProcessTiming& timing = kProductTiming,
                     ExitCodeMeaning exit_code_meaning = ExitCodeMeaning::nothing);

// The classification of a failed uninstall: by its result code when that names a kind (see
// failure_codes.h), then by the detail (the last log lines and the log path): the codes as
// printed text, then words.
SetupError classify_uninstall_failure(const std::string& detail,
                                      std::optional<std::uint32_t> result_code = std::nullopt);

Status npm_uninstall(TargetId target, std::string_view label, std::string_view package,
                     ProgressSink& sink, const ProcessTiming& timing = kProductTiming);
Status winget_uninstall(TargetId target, std::string_view label, std::string_view winget_id,
                        const std::optional<std::string>& source, ProgressSink& sink,
                        const ProcessTiming& timing = kProductTiming);
Status appx_remove(TargetId target, std::string_view label, std::string_view package_name,
                   ProgressSink& sink, const ProcessTiming& timing = kProductTiming);

}  // namespace qv
