#pragma once
// Replacing a file's content whole: a temporary file beside it, flushed, then renamed over it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qv::platform::linux_files {

// The file a path names once every link on the way is followed (the path itself when it is no
// link); the target of a dangling link is where a new file goes.
FileResult<std::filesystem::path> follow_links(const std::filesystem::path& path);

// Writes `bytes` to a temporary file in the folder of the file `path` leads to, flushes it and
// renames it over that file. The new content gets `mode` when given, else the mode of the file
// it replaces (0600 for a new file); an existing file keeps its owner where the system allows.
// Refused: a path to something other than a regular file, a file the caller may not write. On
// failure the old file is as it was and the temporary file is gone.
// With `only_new`, the file takes the path itself (links are not followed) and only when nothing is
// there: otherwise the failure has `exists` and nothing changes.
// Before the temporary file is made, stale ones of ours in that folder are removed.
FileResult<void> replace_file(const std::filesystem::path& path, std::string_view bytes,
                              std::optional<mode_t> mode, bool only_new = false);

// Removes our temporary files in `folder` at least `min_age` old (regular files of this user
// only); answers their paths. Best effort.
std::vector<std::filesystem::path> remove_temporaries(const std::filesystem::path& folder,
                                                      std::chrono::seconds min_age);

// Whether a file name is one of our temporary names (".NAME.tmp-XXXXXX").
bool is_temporary_name(std::string_view name);

}  // namespace qv::platform::linux_files
