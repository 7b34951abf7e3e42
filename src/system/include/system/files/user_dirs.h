#pragma once
// The two user folders every tool path hangs from. Resolved afresh by each operation.

#include <filesystem>

#include "core/setup_error.h"

namespace qv {

struct UserDirs {
  std::filesystem::path home;
  std::filesystem::path local_app_data;

  friend bool operator==(const UserDirs&, const UserDirs&) = default;
};

// home: USERPROFILE, else HOME; local_app_data: LOCALAPPDATA, else home + "AppData/Local".
// A variable set to an empty text counts as unset. No home: kind `paths`.
Result<UserDirs> resolve_user_dirs();

// The app's own folder, LOCAL_APP_DATA/<app name>: its state file and the targets lock.
std::filesystem::path own_app_folder(const UserDirs& dirs);

}  // namespace qv
