#pragma once
// Finding what a file held right before a configuration, when the record of what it replaced is
// lost: the backups beside the file still show it, but only the one made right before the
// configuration does. Every write of ours backs the file up first, so that is the newest backup;
// an older one may come from an earlier configuration the user has since undone or deleted, and
// putting it back would bring values the user no longer had.
//
// A backup is only taken as one of ours when it is a plain file (never a link, which could lead
// out of the tool's folder) named as ours, and backups are ordered by when the system says they
// were last written, not by the stamp in their names (a clock set wrong, or a name copied in).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/json.h"
#include "platform/file_system.h"

namespace qv {

struct FoundBackup {
  std::filesystem::path path;
  Json object;
};

// How a backup's text reads to the caller.
enum class BackupContent { unreadable, ours, earlier };

struct BackupSearch {
  // The newest backup, when it reads as `earlier`: what the file held right before our write.
  std::optional<std::filesystem::path> before;
  std::string before_text;
  // Otherwise (no telling what the file held) the newest backup that reads as `earlier`, which
  // the user may restore from by hand.
  std::optional<std::filesystem::path> restore_from;
};

// Searches the file's backups as described above; a folder that cannot be listed has none.
BackupSearch search_backups(const std::filesystem::path& path,
                            const std::function<BackupContent(const std::string& text)>& judge,
                            platform::FileSystem& fs = platform::system_file_system());

// For a JSON settings file, read as JSON objects `earlier` accepts or not.
struct JsonBackupSearch {
  // The newest backup, when `earlier` accepts it, as found.
  std::optional<FoundBackup> before;
  // Otherwise the backup the user may restore from by hand, as the user sees its path.
  std::optional<std::string> restore_from;
};
JsonBackupSearch search_json_backups(const std::filesystem::path& path,
                                     const std::function<bool(const Json&)>& earlier,
                                     platform::FileSystem& fs = platform::system_file_system());

}  // namespace qv
