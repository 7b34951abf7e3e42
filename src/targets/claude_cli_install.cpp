/*
 * Finds the claude command, tells how it was installed, and puts its native folder on the user's
 * Path or takes it off. The search goes through the process's own path first and then through
 * known install folders. A named state record lists the folders added to the Path here; adding
 * writes it before the Path changes, and removal acts only on a folder it lists. Path failures
 * come back as warnings, not as errors.
 */
#include "targets/claude_cli_install.h"

#include <algorithm>

#include "platform/file_system.h"
#include "platform/process.h"
#include "system/files/state_file.h"
#include "system/processes/process_runner.h"
#include "targets/user_path.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCommand = "claude";

fs::path winget_folder(const UserDirs& dirs) {
  return dirs.local_app_data / "Microsoft" / "WinGet";
}

bool same_folder(const std::string& a, const fs::path& b) {
  // Both sides go through the same normalization, so the comparison does not hang on how either
  // path happens to be written.
  return comparable_path_entry(a) == comparable_path_entry(platform::display_path(b));
}

bool regular_file_at(const fs::path& path) {
  auto kind = platform::system_file_system().entry_kind(path, true);
  // A path whose kind cannot be read counts as no regular file.
  return kind && *kind == platform::EntryKind::regular_file;
}

// winget's portable package folders of Claude Code: when winget cannot make a link in its Links
// folder it puts the package folder itself on the user's Path.
std::vector<std::string> winget_package_folders(const UserDirs& dirs) {
  std::vector<std::string> folders;
  auto entries = platform::system_file_system().list_folder(winget_folder(dirs) / "Packages");
  if (!entries) return folders;
  // The underscore ends the id, so a folder "Anthropic.ClaudeCodeX_source" of some other package
  // does not match.
  const std::string prefix = comparable_path_entry(std::string(kClaudeWingetId) + "_");
  for (const fs::path& entry : *entries) {
    const std::string name = platform::display_path(entry.filename());
    if (comparable_path_entry(name).starts_with(prefix)) {
      folders.push_back(
          platform::display_path(winget_folder(dirs) / "Packages" / entry.filename()));
    }
  }
  // Sorted, so the search order does not depend on the order in which the file system lists the
  // folders.
  std::ranges::sort(folders);
  return folders;
}

bool is_winget_path(const UserDirs& dirs, const std::string& executable) {
  const std::string folder =
      platform::display_path(platform::path_from_utf8(executable).parent_path());
  if (same_folder(folder, winget_folder(dirs) / "Links")) return true;
  // Under a package folder "Anthropic.ClaudeCode_<source>".
  const std::string packages = comparable_path_entry(platform::display_path(
      winget_folder(dirs) / "Packages" / (std::string(kClaudeWingetId) + "_")));
  // A text prefix is compared rather than a folder, because the part after the underscore varies.
  // An executable at any depth below such a folder matches.
  return comparable_path_entry(executable).starts_with(packages);
}

// An npm install leaves a claude.cmd launcher on PATH and no native executable.
bool is_npm_install(const UserDirs& dirs) {
  // A native executable settles it: a claude.cmd that is also on the path no longer makes this an
  // npm install.
  if (regular_file_at(claude_native_executable(dirs))) return false;
  for (const std::string& folder : platform::search_path_folders()) {
    if (regular_file_at(platform::path_from_utf8(folder) / "claude.cmd")) return true;
  }
  return false;
}

std::vector<std::string> added_of(const std::optional<Json>& record) {
  std::vector<std::string> added;
  // No record, or one of another shape, reads as an empty list, as if nothing had been added.
  if (!record || !record->is_object()) return added;
  if (auto list = record->find("added"); list != record->end() && list->is_array()) {
    for (const Json& entry : *list) {
      if (entry.is_string()) added.push_back(entry.get<std::string>());
    }
  }
  return added;
}

Status save_added(const SetupState& state, const std::vector<std::string>& added) {
  // An empty list drops the record, so none is left behind once the last folder is gone.
  if (added.empty()) return state.remove_named_record(kUserPathRecord);
  return state.put_named_record(kUserPathRecord, Json{{"added", Json(added)}});
}

NativeText path_not_updated(const std::string& folder, const SetupError& error) {
  return NativeText(TextCode::warning_path_not_updated,
                    {{"folder", folder}, {"error", error.text().to_json()}});
}

}  // namespace

fs::path claude_native_bin_folder(const UserDirs& dirs) {
  return dirs.home / ".local" / "bin";
}

fs::path claude_native_executable(const UserDirs& dirs) {
  return claude_native_bin_folder(dirs) / "claude.exe";
}

bool claude_in_native_folder(const UserDirs& dirs, const ClaudeInstall& install) {
  return same_folder(
      platform::display_path(platform::path_from_utf8(install.executable).parent_path()),
      claude_native_bin_folder(dirs));
}

std::optional<ClaudeInstall> locate_claude(const UserDirs& dirs) {
  const fs::path aliases = dirs.local_app_data / "Microsoft" / "WindowsApps";
  std::vector<std::string> folders;
  for (std::string& folder : platform::search_path_folders()) {
    // Left out before the search, so a claude that exists only among the WindowsApps aliases
    // counts as not found.
    if (!same_folder(folder, aliases)) folders.push_back(std::move(folder));
  }
  ClaudeInstall install;
  auto found = find_command_in(kCommand, folders);
  // Taken from the first search only. An install found below in a known folder keeps false here,
  // which tells the caller that the command is not on this process's path.
  install.on_process_path = found.has_value();
  if (!found) {
    // Tried in this order: the native folder, winget's Links folder, then the package folders.
    std::vector<std::string> known = {platform::display_path(claude_native_bin_folder(dirs)),
                                      platform::display_path(winget_folder(dirs) / "Links")};
    for (std::string& folder : winget_package_folders(dirs)) known.push_back(std::move(folder));
    found = find_command_in(kCommand, known);
  }
  if (!found) return std::nullopt;
  install.executable = *found;
  // The location of the executable decides first; the npm test looks at the machine as a whole, so
  // it runs only when winget is ruled out. If neither fits, the default kind stays.
  if (is_winget_path(dirs, install.executable)) {
    install.kind = ClaudeInstallKind::winget;
  } else if (is_npm_install(dirs)) {
    install.kind = ClaudeInstallKind::npm;
  }
  return install;
}

std::vector<NativeText> put_claude_folder_on_user_path(const UserDirs& dirs,
                                                       platform::Registry& registry,
                                                       bool note_older_terminals) {
  std::vector<NativeText> warnings;
  const std::string folder = platform::display_path(claude_native_bin_folder(dirs));
  auto present = on_saved_path(registry, folder);
  if (!present) {
    warnings.push_back(path_not_updated(folder, present.error()));
    return warnings;
  }
  // A folder already on the saved Path is not recorded, so a later removal leaves an entry the
  // user made alone.
  if (!*present) {
    // Remembered before the change: a record without the change only makes a later removal
    // look for an entry that is not there.
    const SetupState state(dirs);
    auto record = state.look_up_named_record(kUserPathRecord);
    std::vector<std::string> added = record ? added_of(record->record) : std::vector<std::string>{};
    const bool known = std::ranges::find(added, folder) != added.end();
    if (!known) added.push_back(folder);
    // An unreadable record stops the change just as a failed save does: without the record, the
    // new entry could not be recognized as ours later.
    if (auto saved = record ? save_added(state, added) : Status(std::unexpected(record.error()));
        !saved) {
      warnings.push_back(path_not_updated(folder, saved.error()));
      return warnings;
    }
    if (auto changed = add_to_user_path(registry, folder); !changed) {
      // Only a name this call added is taken back; one recorded earlier still stands for an
      // earlier change. The result of the save is ignored because the Path error is the one to
      // report.
      if (!known) {
        added.pop_back();
        (void)save_added(state, added);
      }
      warnings.push_back(path_not_updated(folder, changed.error()));
      return warnings;
    }
  }
  // Also reached when the folder was on the Path before and nothing changed.
  if (note_older_terminals) warnings.emplace_back(TextCode::warning_older_terminals);
  return warnings;
}

std::vector<NativeText> take_claude_folder_off_user_path(const UserDirs& dirs,
                                                         platform::Registry& registry) {
  std::vector<NativeText> warnings;
  const std::string folder = platform::display_path(claude_native_bin_folder(dirs));
  const SetupState state(dirs);
  auto record = state.look_up_named_record(kUserPathRecord);
  // Without a readable record nothing is known to be ours: the Path stays as it is.
  if (!record) return warnings;
  std::vector<std::string> added = added_of(record->record);
  auto ours = std::ranges::find(added, folder);
  if (ours == added.end()) return warnings;
  // Another program in the folder still needs it on the Path.
  auto left = platform::system_file_system().list_folder(claude_native_bin_folder(dirs));
  // A folder that cannot be listed, for example because it is gone, does not hold the removal
  // back.
  if (left && !left->empty()) return warnings;
  // The Path changes before the record does. If this fails, the record still names the folder and
  // a later removal can try again.
  if (auto removed = remove_from_user_path(registry, folder); !removed) {
    warnings.push_back(
        NativeText(TextCode::warning_path_not_restored,
                   {{"folder", folder}, {"error", removed.error().text().to_json()}}));
    return warnings;
  }
  // `ours` is still valid here, as `added` has not changed since the search.
  added.erase(ours);
  if (auto saved = save_added(state, added); !saved) {
    warnings.push_back(NativeText(TextCode::warning_path_not_restored,
                                  {{"folder", folder}, {"error", saved.error().text().to_json()}}));
  }
  return warnings;
}

}  // namespace qv
