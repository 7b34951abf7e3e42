#pragma once
// Opening a new terminal window that runs a tool, with the user's saved environment reloaded.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/reports.h"
#include "core/setup_error.h"

namespace qv {

// The terminal script for `command`, as UTF-16LE bytes in Base64: the -EncodedCommand value.
std::string encoded_terminal_command(std::string_view command);

// Windows Terminal when "wt" is found on PATH or in LOCALAPPDATA\Microsoft\WindowsApps, else a new
// PowerShell console; in `folder` (the home folder without one), not waited for. A start failure
// is `open_failed`.
Result<OpenMethod> open_in_terminal(const std::filesystem::path& home,
                                    const std::filesystem::path& local_app_data,
                                    std::string_view command,
                                    const std::optional<std::filesystem::path>& folder = {});

}  // namespace qv
