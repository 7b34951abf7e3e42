#pragma once
// Finding what a file held before: the newest of its backups whose content passes a test. Used
// when the record of what a configuration replaced is lost, since the backups beside the file
// still show it.

#include <filesystem>
#include <functional>
#include <optional>

#include "core/json.h"
#include "platform/file_system.h"

namespace qv {

struct FoundBackup {
  std::filesystem::path path;
  Json object;
};

// The newest backup of the file that reads as a JSON object `wanted` accepts. Backups that cannot
// be read or parsed are passed over; a folder that cannot be listed has none.
std::optional<FoundBackup> newest_backup_where(
    const std::filesystem::path& path, const std::function<bool(const Json&)>& wanted,
    platform::FileSystem& fs = platform::system_file_system());

}  // namespace qv
