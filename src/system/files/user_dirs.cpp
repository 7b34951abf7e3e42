/*
 * Finds the user's home and local application data folders from environment variables, and derives
 * the application's own folder from the latter.
 */
#include "system/files/user_dirs.h"

#include <optional>
#include <string>

#include "brand/app_version.h"
#include "platform/environment.h"
#include "platform/file_system.h"

namespace qv {
namespace {

std::optional<std::filesystem::path> folder_from(std::string_view variable) {
  auto value = platform::environment_variable(variable);
  // An empty variable counts as unset, so the fallbacks apply to it too.
  if (!value || value->empty()) return std::nullopt;
  return platform::path_from_utf8(*value);
}

}  // namespace

Result<UserDirs> resolve_user_dirs() {
  auto home = folder_from("USERPROFILE");
  if (!home) home = folder_from("HOME");
  // A home is required even when LOCALAPPDATA is set.
  if (!home) return fail(ErrorKind::paths);
  auto local_app_data = folder_from("LOCALAPPDATA");
  if (!local_app_data) local_app_data = *home / "AppData/Local";
  return UserDirs{std::move(*home), std::move(*local_app_data)};
}

std::filesystem::path own_app_folder(const UserDirs& dirs) {
  return dirs.local_app_data / platform::path_from_utf8(kAppName);
}

}  // namespace qv
