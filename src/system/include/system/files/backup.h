#pragma once
// The copy made beside a file just before it is rewritten: NAME.bak-YYYYMMDD-HHMMSS in local
// time, or NAME.bak-YYYYMMDD-HHMMSS-N (N from 2) when that name is taken. Backups are never
// pruned and never replace one another.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/setup_error.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace qv {

// What a backup adds to the file's name: 2026-03-14 09:30:05 → ".bak-20260314-093005".
std::string backup_suffix(const platform::LocalTime& at);

// Copies an existing regular file to NAME + mark + the local time (+ "-N" from 2 when taken), a
// name nothing holds yet, and returns the copy's path; nullopt, and no copy, when there is no
// regular file at the path. Failure: kind `io` with the path of the file being copied.
Result<std::optional<std::filesystem::path>> copy_beside(const std::filesystem::path& path,
                                                         std::string_view mark,
                                                         const platform::LocalTime& at,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access);

// The copies of the file beside it made with `mark`, newest first (by the time in their names,
// then counter). Failure to list the folder: kind `io` naming it.
Result<std::vector<std::filesystem::path>> list_copies_beside(const std::filesystem::path& path,
                                                              std::string_view mark,
                                                              platform::FileSystem& fs);

// Copies an existing regular file to a backup name nothing holds yet and returns the backup's
// path; nullopt, and no copy, when there is no regular file at the path. A second backup within
// the same second, from this process or another, takes the next counter. A failed copy leaves no
// file. `access` as for the file itself (a file holding a key has private backups).
// Failure: kind `io` with the path of the file being copied.
Result<std::optional<std::filesystem::path>> backup_file(
    const std::filesystem::path& path, platform::FileSystem& fs = platform::system_file_system(),
    platform::FileAccess access = platform::FileAccess::keep);

// The same, stamped with the given time.
Result<std::optional<std::filesystem::path>> backup_file(
    const std::filesystem::path& path, const platform::LocalTime& at, platform::FileSystem& fs,
    platform::FileAccess access = platform::FileAccess::keep);

// The backups of the file beside it, newest first (by the time in their names, then counter).
// Failure to list the folder: kind `io` naming it.
Result<std::vector<std::filesystem::path>> list_backups(
    const std::filesystem::path& path, platform::FileSystem& fs = platform::system_file_system());

// The display paths of the backup a change made, for its report: none, or the one.
std::vector<std::string> backup_display_paths(const std::optional<std::filesystem::path>& backup);

}  // namespace qv
