/*
 * Walks a file's backups from newest to oldest and stops at the first one the judge calls earlier.
 * If that is the newest backup, its path and text come back as before; if others were passed over
 * first, only its path comes back, as restore_from. The JSON variant wraps the caller's test in a
 * judge that parses the text first.
 */
#include "system/files/backup_search.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "system/files/backup.h"
#include "system/files/settings_file.h"

namespace qv {
namespace {

struct DatedBackup {
  std::filesystem::path path;
  std::filesystem::file_time_type written;
};

// The plain-file backups, newest first by their real time; equal times keep the names' order.
std::vector<DatedBackup> dated_backups(const std::filesystem::path& path,
                                       platform::FileSystem& fs) {
  std::vector<DatedBackup> dated;
  auto backups = list_backups(path, fs);
  // A folder that cannot be listed counts as one without backups.
  if (!backups) return dated;
  for (auto& backup : *backups) {
    // Links are not followed, so a link that bears a backup's name is skipped, as is an entry
    // whose time cannot be read.
    auto kind = fs.entry_kind(backup, /*follow_links=*/false);
    if (!kind || *kind != platform::EntryKind::regular_file) continue;
    auto written = fs.modified_time(backup);
    if (!written) continue;
    dated.push_back({std::move(backup), *written});
  }
  std::stable_sort(dated.begin(), dated.end(), [](const DatedBackup& a, const DatedBackup& b) {
    return a.written > b.written;
  });
  return dated;
}

BackupContent judge_json(const std::string& text, const std::function<bool(const Json&)>& earlier) {
  auto object = parse_json_object(text);
  if (!object) return BackupContent::unreadable;
  return earlier(*object) ? BackupContent::earlier : BackupContent::ours;
}

}  // namespace

BackupSearch search_backups(const std::filesystem::path& path,
                            const std::function<BackupContent(const std::string& text)>& judge,
                            platform::FileSystem& fs) {
  BackupSearch search;
  bool newest = true;
  for (const auto& backup : dated_backups(path, fs)) {
    auto text = read_optional_text(backup.path, fs);
    // The first test rules out a failed read, the second a file that has gone since the listing.
    const BackupContent content = text && *text ? judge(**text) : BackupContent::unreadable;
    if (content == BackupContent::earlier) {
      if (newest) {
        search.before = backup.path;
        search.before_text = std::move(**text);
      } else {
        search.restore_from = backup.path;
      }
      return search;
    }
    // An unreadable backup clears this as well: with an unreadable newest and an earlier second,
    // the second becomes restore_from.
    newest = false;
  }
  return search;
}

JsonBackupSearch search_json_backups(const std::filesystem::path& path,
                                     const std::function<bool(const Json&)>& earlier,
                                     platform::FileSystem& fs) {
  auto search = search_backups(
      path, [&](const std::string& text) { return judge_json(text, earlier); }, fs);
  JsonBackupSearch found;
  if (search.before) {
    if (auto object = parse_json_object(search.before_text)) {
      found.before = FoundBackup{std::move(*search.before), std::move(*object)};
    }
  }
  if (search.restore_from) found.restore_from = platform::display_path(*search.restore_from);
  return found;
}

}  // namespace qv
