#pragma once
// The copy made beside a file just before it is rewritten: NAME.bak-YYYYMMDD-HHMMSS in local
// time. Backups are never pruned.

#include <filesystem>
#include <optional>
#include <string>

#include "bridge/setup_error.h"
#include "platform/file_system.h"
#include "platform/local_time.h"

namespace qv {

// What a backup adds to the file's name: 2026-03-14 09:30:05 → ".bak-20260314-093005".
std::string backup_suffix(const platform::LocalTime& at);

// Copies an existing regular file to its backup name and returns the backup's path; nullopt, and
// no copy, when there is no regular file at the path. A backup of the same second is replaced by
// the later one, but only once the copy is whole: a failed copy leaves no file and the earlier
// backup as it was. `access` as for the file itself (a file holding a key has private backups).
// Failure: kind `io` with the path of the file being copied.
Result<std::optional<std::filesystem::path>> backup_file(
    const std::filesystem::path& path, platform::FileSystem& fs = platform::system_file_system(),
    platform::FileAccess access = platform::FileAccess::keep);

// The same, stamped with the given time.
Result<std::optional<std::filesystem::path>> backup_file(
    const std::filesystem::path& path, const platform::LocalTime& at, platform::FileSystem& fs,
    platform::FileAccess access = platform::FileAccess::keep);

}  // namespace qv
