#include "system/processes/git_for_windows.h"

#include <system_error>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "system/processes/process_runner.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

std::string_view found_by_text(GitFoundBy by) {
  switch (by) {
    case GitFoundBy::path:
      return "path";
    case GitFoundBy::install_folder:
      return "install_folder";
    case GitFoundBy::registry:
      return "registry";
  }
  return "path";
}

// git.exe under an install folder, where the installer puts the one a terminal runs.
std::optional<std::string> git_in(const fs::path& folder) {
  std::error_code ec;
  const fs::path program = folder / "cmd" / "git.exe";
  if (fs::is_regular_file(program, ec)) return platform::display_path(program);
  return std::nullopt;
}

std::optional<std::string> registry_text(platform::Registry& registry, platform::RegistryHive hive,
                                         std::string_view name) {
  auto value = registry.read(hive, kGitRegistryKey, name);
  if (!value || !*value) return std::nullopt;
  const auto& found = **value;
  if (found.type != platform::RegistryType::text &&
      found.type != platform::RegistryType::expandable_text) {
    return std::nullopt;
  }
  if (found.text.empty()) return std::nullopt;
  return found.text;
}

}  // namespace

Json GitForWindows::to_json() const {
  Json out;
  out["installed"] = installed();
  out["found_by"] = found_by ? Json(std::string(found_by_text(*found_by))) : Json(nullptr);
  out["program"] = program ? Json(*program) : Json(nullptr);
  out["version"] = version ? Json(*version) : Json(nullptr);
  return out;
}

GitForWindows detect_git_for_windows(const UserDirs& dirs, platform::Registry& registry) {
  using platform::RegistryHive;
  GitForWindows git;
  for (auto hive : {RegistryHive::current_user, RegistryHive::local_machine}) {
    if (auto version = registry_text(registry, hive, "CurrentVersion")) {
      git.version = version;
      break;
    }
  }
  if (auto program = find_command("git", "")) {
    git.found_by = GitFoundBy::path;
    git.program = program;
    return git;
  }
  std::vector<fs::path> folders = {dirs.local_app_data / "Programs" / "Git"};
  for (auto variable : {"ProgramW6432", "ProgramFiles", "ProgramFiles(x86)"}) {
    auto value = platform::environment_variable(variable);
    if (value && !value->empty()) folders.push_back(platform::path_from_utf8(*value) / "Git");
  }
  for (const auto& folder : folders) {
    if (auto program = git_in(folder)) {
      git.found_by = GitFoundBy::install_folder;
      git.program = program;
      return git;
    }
  }
  for (auto hive : {RegistryHive::current_user, RegistryHive::local_machine}) {
    auto install = registry_text(registry, hive, "InstallPath");
    if (!install) continue;
    if (auto program = git_in(platform::path_from_utf8(*install))) {
      git.found_by = GitFoundBy::registry;
      git.program = program;
      return git;
    }
  }
  git.version.reset();  // a key left behind by an uninstall says nothing
  return git;
}

PackageInstall git_package(TargetId target) {
  return PackageInstall{.label = "git",
                        .winget_id = std::string(kGitWingetId),
                        .page = std::string(kGitPage),
                        .source = "winget",
                        .target = target,
                        .scope = "user"};
}

}  // namespace qv
