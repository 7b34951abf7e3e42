#include "targets/claude_app_desktop.h"

#include "platform/file_system.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"

namespace qv {

namespace fs = std::filesystem;

std::vector<fs::path> claude_app_executables(const UserDirs& dirs) {
  const fs::path& local = dirs.local_app_data;
  return {local / "AnthropicClaude" / "claude.exe", local / "Programs" / "Claude" / "Claude.exe",
          local / "Claude" / "Claude.exe"};
}

std::optional<fs::path> installed_claude_app_executable(const UserDirs& dirs) {
  for (fs::path& candidate : claude_app_executables(dirs)) {
    auto kind = platform::system_file_system().entry_kind(candidate, /*follow_links=*/true);
    if (kind && *kind == platform::EntryKind::regular_file) return std::move(candidate);
  }
  return std::nullopt;
}

Result<bool> claude_app_packaged(const ProcessTiming& timing) {
  return ask_powershell_yes_no(appx_test_script(kClaudeAppPackageName), timing);
}

Result<InstallState> claude_app_installation(const UserDirs& dirs, const ProcessTiming& timing) {
  if (installed_claude_app_executable(dirs)) return InstallState::installed;
  auto packaged = claude_app_packaged(timing);
  if (!packaged) return std::unexpected(std::move(packaged.error()));
  return *packaged ? InstallState::installed : InstallState::not_installed;
}

std::optional<std::string> claude_app_start_fragment(bool packaged, const UserDirs& dirs) {
  if (packaged) return start_packaged_fragment(kClaudeAppApplicationId);
  if (auto exe = installed_claude_app_executable(dirs)) {
    return start_executable_fragment(platform::display_path(*exe));
  }
  return std::nullopt;
}

AppPlaces claude_app_places(const UserDirs& dirs) {
  AppPlaces places;
  places.patterns.emplace_back(kClaudeAppPackagePlace);
  for (const fs::path& exe : claude_app_executables(dirs)) {
    places.folders.push_back(platform::display_path(exe.parent_path() / ""));
  }
  return places;
}

bool claude_app_running(const UserDirs& dirs, const ProcessTiming& timing) {
  return app_running(kClaudeAppProcessName, claude_app_places(dirs), timing);
}

}  // namespace qv
