/*
 * Checks, proposes and remembers project folders. A folder given by path must be absolute, exist
 * and not be the home folder; a default one is built from a plain name under Documents. Remembered
 * folders live in one named record of the state file, latest first, and are filtered on reading so
 * that callers see only those that still exist.
 */
#include "system/files/project_folder.h"

#include <algorithm>
#include <system_error>

#include "system/files/state_file.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A look-up that fails counts as no folder.
bool is_folder(const fs::path& path, platform::FileSystem& files) {
  auto kind = files.entry_kind(path, /*follow_links=*/true);
  return kind && *kind == platform::EntryKind::directory;
}

// The same folder, however it was written: through links, with a trailing separator, in other
// letter case where the system ignores it.
bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  const bool same = fs::equivalent(a, b, ec);
  // The file system's own answer is preferred. Only when it cannot give one are the two resolved
  // paths compared as text, which does not ignore letter case on every platform.
  if (!ec) return same;
  return fs::weakly_canonical(a, ec).lexically_normal() ==
         fs::weakly_canonical(b, ec).lexically_normal();
}

// One plain folder name: no separators, no drive or stream colon, none of the signs Windows
// refuses in names, no control characters, not "." or "..", and no trailing dot or blank
// (Windows would drop them and name another folder).
bool plain_folder_name(std::string_view name) {
  // The limit counts bytes of UTF-8, so a name in non-Latin letters reaches it with fewer
  // characters.
  if (name.empty() || name.size() > 120 || name == "." || name == "..") return false;
  if (name.back() == '.' || name.back() == ' ' || name.front() == ' ') return false;
  return std::ranges::none_of(name, [](char c) {
    // char may be signed; without the cast, the bytes of non-ASCII letters would be negative and
    // be refused as control characters.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos;
  });
}

// Tolerates a record of the wrong shape: members of another type are skipped and the defaults
// stay.
ProjectFolders read_record(const Json& record) {
  ProjectFolders folders;
  if (!record.is_object()) return folders;
  if (auto recent = record.find("recent"); recent != record.end() && recent->is_array()) {
    for (const auto& item : *recent) {
      if (item.is_string()) folders.recent.push_back(item.get<std::string>());
    }
  }
  if (auto opened = record.find("opened"); opened != record.end() && opened->is_boolean()) {
    folders.opened = opened->get<bool>();
  }
  return folders;
}

}  // namespace

Result<fs::path> check_project_folder(std::string_view folder, const UserDirs& dirs,
                                      platform::FileSystem& files) {
  const fs::path path = platform::path_from_utf8(folder);
  const std::string shown(folder);
  // This comes before the home check, so same_folder is given a folder that was found to exist.
  if (folder.empty() || !path.is_absolute() || !is_folder(path, files)) {
    return fail(ErrorKind::open_failed,
                NativeText(TextCode::detail_folder_missing, {{"folder", shown}}));
  }
  if (same_folder(path, dirs.home)) {
    return fail(ErrorKind::open_failed,
                NativeText(TextCode::detail_folder_is_home,
                           {{"folder", platform::display_path(dirs.home)}}));
  }
  // Only the spelling is tidied, "/a/./b/../c" to "/a/c"; links stay unresolved.
  return path.lexically_normal();
}

Result<fs::path> default_project_folder(std::string_view name, const UserDirs& dirs) {
  if (!plain_folder_name(name)) {
    return fail(ErrorKind::open_failed,
                NativeText(TextCode::detail_folder_name, {{"name", std::string(name)}}));
  }
  // Windows keeps Documents under this name whatever the display language; Explorer only shows
  // it translated.
  return dirs.home / "Documents" / platform::path_from_utf8(name);
}

Result<fs::path> make_default_project_folder(std::string_view name, const UserDirs& dirs,
                                             platform::FileSystem& files) {
  auto folder = default_project_folder(name, dirs);
  // A refused name returns here, before anything is created.
  if (!folder) return folder;
  if (auto made = files.create_directories(*folder); !made) {
    return std::unexpected(SetupError::io(platform::display_path(*folder), made.error().text));
  }
  return folder;
}

Result<ProjectFolders> remembered_project_folders(const UserDirs& dirs,
                                                  platform::FileSystem& files) {
  auto record = SetupState(dirs, files).read_named_record(kProjectFoldersRecord);
  if (!record) return std::unexpected(std::move(record.error()));
  ProjectFolders folders = *record ? read_record(**record) : ProjectFolders{};
  // Only the returned list is thinned out. The stored record stays, so a folder on a drive that is
  // unplugged now shows again once it is back.
  std::erase_if(folders.recent, [&](const std::string& folder) {
    return !is_folder(platform::path_from_utf8(folder), files);
  });
  return folders;
}

Status remember_project_folder(const fs::path& folder, const UserDirs& dirs,
                               platform::FileSystem& files) {
  const SetupState state(dirs, files);
  auto record = state.read_named_record(kProjectFoldersRecord);
  if (!record) return std::unexpected(std::move(record.error()));
  ProjectFolders folders = *record ? read_record(**record) : ProjectFolders{};
  const std::string shown = platform::display_path(folder);
  // Erasing before inserting moves a known folder to the front instead of listing it twice: with
  // A, B, C stored, remembering C gives C, A, B. The match is on exact text.
  std::erase(folders.recent, shown);
  folders.recent.insert(folders.recent.begin(), shown);
  if (folders.recent.size() > kRecentFolderCount) folders.recent.resize(kRecentFolderCount);
  Json recent = Json::array();
  for (const auto& item : folders.recent) recent.push_back(item);
  // Starting from the stored object keeps members other than the two set here; a record that is
  // not an object is replaced.
  Json updated = *record && (*record)->is_object() ? **record : Json::object();
  updated["recent"] = std::move(recent);
  updated["opened"] = true;
  return state.put_named_record(kProjectFoldersRecord, std::move(updated));
}

}  // namespace qv
