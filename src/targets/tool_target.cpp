#include "targets/tool_target.h"

#include <utility>

#include "platform/file_system.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"

namespace qv {

Result<ConfigureReport> ToolTarget::configure(const std::string& key, ProgressSink& progress) {
  auto dirs = user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto edit = prepare_configure(*dirs, key, progress);
  if (!edit) return std::unexpected(std::move(edit.error()));
  return change_files(*dirs, *edit);
}

Result<ConfigureReport> ToolTarget::unconfigure(ProgressSink&) {
  auto dirs = user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return change_files(*dirs, [this](ToolFilesChange& change) { return edit_for_removal(change); });
}

std::vector<std::string> ToolTarget::list_leftovers(const UserDirs& dirs) const {
  std::vector<std::string> found;
  auto& files = platform::system_file_system();
  for (const auto& path : leftover_paths(dirs)) {
    auto kind = files.entry_kind(path, /*follow_links=*/true);
    if (kind && *kind != platform::EntryKind::missing) {
      found.push_back(platform::display_path(path));
    }
  }
  return found;
}

Result<UserDirs> ToolTarget::user_dirs() const {
  return resolve_user_dirs();
}

Result<ConfigureReport> ToolTarget::change_files(const UserDirs& dirs, const FilesEdit& edit) {
  auto change = ToolFilesChange::begin(id(), dirs);
  if (!change) return std::unexpected(std::move(change.error()));
  if (auto edited = edit(*change); !edited) return std::unexpected(std::move(edited.error()));
  const bool wrote = change->wrote();
  ConfigureReport report = std::move(*change).commit();
  if (wrote) after_change(dirs, report);
  return report;
}

}  // namespace qv
