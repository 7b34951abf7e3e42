#include "system/leftovers.h"

namespace qv {

std::vector<std::filesystem::path> leftover_paths(TargetId id, const UserDirs& dirs) {
  const auto& home = dirs.home;
  const auto& local = dirs.local_app_data;
  switch (id) {
    case TargetId::claude_cli:
      return {home / ".local" / "bin" / "claude.exe", home / ".local" / "share" / "claude",
              home / ".claude", home / ".claude.json"};
    case TargetId::codex_cli:
      return {local / "Programs" / "OpenAI" / "Codex", home / ".codex"};
    case TargetId::claude_app:
      return {home / "AppData" / "Roaming" / "Claude", local / "Claude-3p" / "configLibrary"};
    case TargetId::codex_app:
      return {home / ".codex"};
  }
  return {};
}

std::vector<std::string> list_leftovers(TargetId id, const UserDirs& dirs,
                                        platform::FileSystem& fs) {
  std::vector<std::string> found;
  for (const auto& path : leftover_paths(id, dirs)) {
    auto kind = fs.entry_kind(path, /*follow_links=*/true);
    if (kind && *kind != platform::EntryKind::missing)
      found.push_back(platform::display_path(path));
  }
  return found;
}

}  // namespace qv
