#include "system/backup_search.h"

#include <utility>

#include "system/backup.h"
#include "system/settings_file.h"

namespace qv {

std::optional<FoundBackup> newest_backup_where(const std::filesystem::path& path,
                                               const std::function<bool(const Json&)>& wanted,
                                               platform::FileSystem& fs) {
  auto backups = list_backups(path, fs);
  if (!backups) return std::nullopt;
  for (auto& backup : *backups) {
    auto object = load_settings_object(backup, fs);
    if (object && wanted(*object)) return FoundBackup{std::move(backup), std::move(*object)};
  }
  return std::nullopt;
}

}  // namespace qv
