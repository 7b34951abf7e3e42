#pragma once
// The folder a command-line tool opens in: one the user chose or one the app made, never the home
// folder itself (a tool there reads the whole profile, and asks again at every start whether it
// may). The app remembers the last few in its state file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/files/user_dirs.h"

namespace qv {

// How many folders the app remembers, the newest first.
inline constexpr std::size_t kRecentFolderCount = 5;
// The key of their record in the state file.
inline constexpr std::string_view kProjectFoldersRecord = "project_folders";

// The folder, when it is an absolute path to an existing folder other than the home folder.
// Otherwise `open_failed`: the folder is missing, or it is the home folder.
Result<std::filesystem::path> check_project_folder(std::string_view folder, const UserDirs& dirs,
                                                   platform::FileSystem& fs);

// The folder the app offers to make: the user's Documents folder, then `name` (the catalogue's
// word in the user's language). `name` must be one plain folder name; else `open_failed`.
Result<std::filesystem::path> default_project_folder(std::string_view name, const UserDirs& dirs);

// Makes that folder (with Documents when missing) and answers it; failures are `io`.
Result<std::filesystem::path> make_default_project_folder(std::string_view name,
                                                          const UserDirs& dirs,
                                                          platform::FileSystem& fs);

// What the state file remembers.
struct ProjectFolders {
  std::vector<std::string> recent;  // display paths, the newest first
  bool opened = false;              // a tool was opened in one of them from the app
};

// The remembered folders that still exist; an unreadable record reads as none.
Result<ProjectFolders> remembered_project_folders(const UserDirs& dirs, platform::FileSystem& fs);

// Puts `folder` first (once) and keeps the newest kRecentFolderCount.
Status remember_project_folder(const std::filesystem::path& folder, const UserDirs& dirs,
                               platform::FileSystem& fs);

}  // namespace qv
