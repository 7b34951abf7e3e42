#pragma once
// The project folder a command-line tool opens in: opening there, the folders the app remembers,
// the one it makes, and the system's folder chooser.

#include <optional>
#include <string>

#include "commands/command.h"
#include "platform/folder_chooser.h"
#include "targets/tool_target.h"

namespace qv {

// Opens the target, in `folder` when it is given and the tool works in folders: the folder is
// checked first (missing, or the home folder: `open_failed`, nothing started), and remembered
// once the tool has started. Without a folder the tool opens as it always did.
Result<OpenReport> open_target_in(ToolTarget& target, const std::optional<std::string>& folder);

// What shows the chooser; the system's own unless a test puts another in.
using FolderChooser = std::function<std::expected<std::optional<std::string>, std::string>(
    const platform::FolderChoice&)>;

// project_folders, make_project_folder, choose_project_folder.
void register_folder_commands(CommandTable& table, FolderChooser chooser = platform::choose_folder);

}  // namespace qv
