#pragma once
// Deleting what a command-line tool's uninstall leaves on disk.

#include <filesystem>
#include <vector>

#include "core/setup_error.h"
#include "platform/file_system.h"

namespace qv {

// Deletes each path in order: a missing path is skipped, a real folder goes with everything in
// it, anything else (a file, a link of either kind) is deleted as one entry; links are never
// followed. Stops at the first failure: access denied or a file held open is kind `in_use`,
// anything else kind `failed` with the `io` message for that path as detail.
Status remove_paths(const std::vector<std::filesystem::path>& paths,
                    platform::FileSystem& fs = platform::system_file_system());

}  // namespace qv
