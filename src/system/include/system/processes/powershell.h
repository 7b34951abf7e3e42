#pragma once
// The fixed ways PowerShell and cmd are invoked, and the questions and scripts run through them.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "system/processes/process_runner.h"

namespace qv {

inline constexpr std::string_view kPowerShell = "powershell.exe";
inline constexpr std::string_view kCmd = "cmd";

// Put before every -Command script. Windows PowerShell 5.1 writes redirected output in the
// console's OEM code page (850 on a Portuguese Windows), so a log of ours would hold bytes that
// are not UTF-8; this makes it write UTF-8, without a byte-order mark. A process started without
// a console may be refused the change, which then leaves the OEM text (read through the OEM code
// page, see run_logged).
inline constexpr std::string_view kPowerShellPreamble =
    "try{[Console]::OutputEncoding=[Text.UTF8Encoding]::new($false)}catch{};";

// "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command", then the preamble
// and the script as one argument.
std::vector<std::string> powershell_args(std::string_view script);

// "/C" followed by the command's words, each a separate argument.
std::vector<std::string> cmd_args(const std::vector<std::string>& words);

// A value for a single-quoted PowerShell string: every character PowerShell takes for a single
// quote (the ASCII one and U+2018 to U+201B) doubled.
std::string ps_quote(std::string_view value);

// True exactly when the script's output, trimmed, is "yes".
Result<bool> ask_powershell_yes_no(std::string_view script,
                                   const ProcessTiming& timing = kProductTiming);

// Runs a script with a log and the script limit, ignoring progress. Callers report a failure as a
// warning.
Status run_powershell_logged(TargetId target, std::string_view label, std::string_view script,
                             const ProcessTiming& timing = kProductTiming);

}  // namespace qv
