#pragma once
// Git for Windows: the Claude desktop app's Code tab needs it, Claude Code works without it (and
// recommends it). Found on Path, in its install folders or through its registry key; installed
// through winget or, failing that, from its official page. None of our own journeys needs it.

#include <optional>
#include <string>
#include <string_view>

#include "core/reports.h"
#include "platform/registry.h"
#include "system/files/user_dirs.h"
#include "system/processes/package_channels.h"

namespace qv {

inline constexpr std::string_view kGitWingetId = "Git.Git";
inline constexpr std::string_view kGitPage = "https://git-scm.com/downloads/win";
// Where its installer records itself: HKLM for a machine install, HKCU for a per-user one.
inline constexpr std::string_view kGitRegistryKey = "SOFTWARE\\GitForWindows";

enum class GitFoundBy : std::uint8_t { path, install_folder, registry };

struct GitForWindows {
  std::optional<GitFoundBy> found_by;  // nullopt: not installed
  std::optional<std::string> program;  // git.exe as displayed
  std::optional<std::string> version;  // the installer's recorded version, when it says

  bool installed() const { return found_by.has_value(); }
  Json to_json() const;
};

// Path first (what a terminal runs), then the per-user and machine install folders, then the
// registry key's InstallPath (a custom folder). A registry that cannot be read counts as no key.
GitForWindows detect_git_for_windows(const UserDirs& dirs, platform::Registry& registry);

// What `install_package` is given for Git: the winget source, the per-user scope (the manifest
// lists a user installer) and the official page; progress is named after `target`, the tool
// whose pane offered it.
PackageInstall git_package(TargetId target);

}  // namespace qv
