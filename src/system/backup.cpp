#include "system/backup.h"

#include "system/file_timestamp.h"

namespace qv {

std::string backup_suffix(const platform::LocalTime& at) {
  return ".bak-" + file_timestamp(at);
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access) {
  return backup_file(path, platform::local_time_now(), fs, access);
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         const platform::LocalTime& at,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access) {
  auto kind = fs.entry_kind(path, /*follow_links=*/true);
  if (!kind)
    return std::unexpected(SetupError::io(platform::display_path(path), kind.error().text));
  if (*kind != platform::EntryKind::regular_file) return std::optional<std::filesystem::path>();
  auto target = path;
  target += backup_suffix(at);
  auto copied = fs.copy_file(path, target, access);
  if (!copied)
    return std::unexpected(SetupError::io(platform::display_path(path), copied.error().text));
  return std::optional<std::filesystem::path>(std::move(target));
}

}  // namespace qv
