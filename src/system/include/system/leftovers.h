#pragma once
// The user data a tool leaves behind after it is uninstalled.

#include <filesystem>
#include <string>
#include <vector>

#include "brand/target_id.h"
#include "platform/file_system.h"
#include "system/user_dirs.h"

namespace qv {

// The fixed places each tool keeps its data, in the order they are reported.
std::vector<std::filesystem::path> leftover_paths(TargetId id, const UserDirs& dirs);

// The display paths of those places that exist (a link counts when its target exists). Never
// fails: a place that cannot be examined is not listed.
std::vector<std::string> list_leftovers(TargetId id, const UserDirs& dirs,
                                        platform::FileSystem& fs = platform::system_file_system());

}  // namespace qv
