#pragma once
// Opening a new terminal window that runs a tool, with the user's saved environment reloaded.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/reports.h"
#include "core/setup_error.h"

namespace qv {

// The statements that run a tool found at `executable` (a full path) in the terminal script: its
// folder first on the session's Path, so that typing the command later in that terminal finds the
// same tool, then the executable itself by its path. A terminal's Path comes from the registry,
// which need not hold the folder of a tool installed a moment ago.
std::string terminal_command_at(std::string_view executable);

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
