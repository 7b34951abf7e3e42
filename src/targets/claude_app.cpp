#include "targets/claude_app.h"

#include <utility>

#include "platform/file_system.h"
#include "system/app_scripts.h"
#include "system/backup.h"
#include "system/backup_search.h"
#include "system/own_leftovers.h"
#include "system/random_uuid.h"
#include "system/settings_file.h"
#include "system/state_file.h"
#include "system/target_lock.h"
#include "system/user_dirs.h"
#include "targets/claude_app_desktop.h"
#include "targets/claude_app_leftovers.h"
#include "targets/claude_app_library.h"
#include "targets/desktop_package.h"
#include "targets/record_recovery.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::claude_app;

struct Library {
  fs::path folder;
  fs::path index_path;
  std::optional<Json> index;  // nullopt: no "_meta.json"
};

Result<Library> read_library(const UserDirs& dirs) {
  Library library;
  library.folder = claude_app_library_folder(dirs);
  library.index_path = library.folder / kClaudeAppIndexName;
  auto index = read_claude_app_index(library.index_path);
  if (!index) return std::unexpected(std::move(index.error()));
  library.index = std::move(*index);
  return library;
}

// Deletes the files of entries taken out of the index, in order; answers the display paths of
// those that were deleted. The index is already written when this runs, so a file that cannot be
// deleted does not undo the change: it becomes a warning of the report.
std::vector<std::string> delete_entry_files(const fs::path& folder,
                                            const std::vector<std::string>& ids,
                                            const std::string& keep_id, ConfigureReport& report) {
  std::vector<std::string> deleted;
  auto& files = platform::system_file_system();
  for (const std::string& id : ids) {
    if (id == keep_id) continue;
    const auto file = claude_app_entry_file(folder, id);
    if (!file) continue;
    auto kind = files.entry_kind(*file, /*follow_links=*/false);
    if (!kind || *kind != platform::EntryKind::regular_file) continue;
    const std::string shown = platform::display_path(*file);
    if (auto removed = files.remove_entry(*file); !removed) {
      report.warn(entry_not_deleted_warning(shown, removed.error().text));
      continue;
    }
    deleted.push_back(shown);
  }
  return deleted;
}

// The index before any configuration: the newest backup of it that does not apply our entry.
bool not_ours(const Json& index) {
  return claude_app_gateway_state(std::optional<Json>(index)) != GatewayState::ours;
}
std::optional<FoundBackup> earlier_index(const fs::path& index_path) {
  return newest_backup_where(index_path, not_ours);
}

// The installation is asked about through `dirs`, which must outlive the answer.
DesktopPackage desktop_package(const BrandProfile& brand, const UserDirs& dirs,
                               const ProcessTiming& timing) {
  return DesktopPackage{
      .target = kTarget,
      .install_label = kClaudeAppInstallLabel,
      .uninstall_label = kClaudeAppUninstallLabel,
      .package_name = kClaudeAppPackageName,
      .winget_id = kClaudeAppWingetId,
      .winget_source = std::nullopt,
      .page = brand.deployment.claude_download_url,
      .installation = [&dirs, timing] { return claude_app_installation(dirs, timing); },
      .packaged = [timing] { return claude_app_packaged(timing); },
  };
}

}  // namespace

ClaudeAppTarget::ClaudeAppTarget(BrandProfile brand)
    : ClaudeAppTarget(
          brand, [brand] { return load_claude_remote_config(brand); }, random_uuid_v4,
          kProductTiming) {}

ClaudeAppTarget::ClaudeAppTarget(BrandProfile brand, RemoteConfigSource remote_config,
                                 EntryIdSource new_entry_id, ProcessTiming timing)
    : brand_(std::move(brand)),
      remote_config_(std::move(remote_config)),
      new_entry_id_(std::move(new_entry_id)),
      timing_(timing) {}

Result<InstallState> ClaudeAppTarget::installation_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return claude_app_installation(*dirs, timing_);
}

Result<GatewayState> ClaudeAppTarget::gateway_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto library = read_library(*dirs);
  if (!library) return std::unexpected(std::move(library.error()));
  return claude_app_gateway_state(library->index);
}

Result<KeyState> ClaudeAppTarget::key_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto library = read_library(*dirs);
  if (!library) return std::unexpected(std::move(library.error()));
  return claude_app_key_state(library->folder, library->index);
}

Result<ConfigureReport> ClaudeAppTarget::configure(const std::string& key, ProgressSink&) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  const ClaudeRemoteConfig remote = remote_config_();
  const std::string new_id = new_entry_id_();

  auto held = lock_target_files(*dirs);
  if (!held) return std::unexpected(std::move(held.error()));
  auto library = read_library(*dirs);
  if (!library) return std::unexpected(std::move(library.error()));
  Json index = library->index.value_or(Json::object());
  // An "entries" of the wrong type is refused before anything is written, so a refused configure
  // leaves no stray entry file and no changed state record behind.
  auto entries = claude_app_entries(index, library->index_path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const auto entry_file = claude_app_entry_file(library->folder, new_id);
  if (!entry_file) return fail(ErrorKind::io, new_id);
  const auto leftovers = remove_claude_app_leftovers(library->folder, library->index, brand_);

  // The entry file holds the key: the user's alone. Until the index names it, a failure takes it
  // away again, with the record saved for it.
  auto& files = platform::system_file_system();
  if (auto written = write_settings_file(
          *entry_file, render_settings_json(claude_app_entry_document(remote.base_url, key)), files,
          platform::FileAccess::user_only);
      !written) {
    return std::unexpected(std::move(written.error()));
  }
  const SetupState state(*dirs);
  std::optional<std::optional<Json>> replaced_record;  // set once the record was changed
  auto undo = [&](SetupError error) -> Result<ConfigureReport> {
    // Should undoing fail as well, the first failure is the one to tell.
    [[maybe_unused]] const auto removed = files.remove_entry(*entry_file);
    if (replaced_record) {
      [[maybe_unused]] const auto restored = state.restore_state_record(kTarget, *replaced_record);
    }
    return std::unexpected(std::move(error));
  };

  // Remember what was applied before us, but only when we are not applied yet: later configures
  // keep the id the first one saved.
  if (claude_app_gateway_state(library->index) != GatewayState::ours) {
    auto earlier = state.take_state_record(kTarget);
    if (!earlier) return undo(std::move(earlier.error()));
    Status recorded = [&]() -> Status {
      if (auto applied = applied_entry_id(index)) {
        Json record = Json::object();
        record["previous_applied_id"] = *applied;
        return state.put_state_record(kTarget, std::move(record));
      }
      return state.remove_state_record(kTarget);
    }();
    if (!recorded) return undo(std::move(recorded.error()));
    replaced_record = std::move(*earlier);
  }

  const std::vector<std::string> dropped =
      apply_claude_app_entry(index, std::move(*entries), new_id);
  auto backup = save_settings_object(library->index_path, index);
  if (!backup) return undo(std::move(backup.error()));
  ConfigureReport report;
  const auto deleted = delete_entry_files(library->folder, dropped, new_id, report);
  held->reset();

  report.changed = true;
  report.files = {platform::display_path(*entry_file), platform::display_path(library->index_path)};
  report.files.insert(report.files.end(), deleted.begin(), deleted.end());
  report_removed_leftovers(report, leftovers);
  report.backups = backup_display_paths(*backup);
  if (remote.warning) report.warn(*remote.warning);
  report.restart_required = claude_app_running(*dirs, timing_);
  return report;
}

Result<ConfigureReport> ClaudeAppTarget::unconfigure(ProgressSink&) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto held = lock_target_files(*dirs);
  if (!held) return std::unexpected(std::move(held.error()));
  auto library = read_library(*dirs);
  if (!library) return std::unexpected(std::move(library.error()));
  ConfigureReport cleaned;
  report_removed_leftovers(cleaned,
                           remove_claude_app_leftovers(library->folder, library->index, brand_));
  if (!library->index) return cleaned;
  Json& index = *library->index;
  auto entries = claude_app_entries(index, library->index_path);
  if (!entries) return std::unexpected(std::move(entries.error()));
  const std::vector<std::string> own_ids = claude_app_own_ids(*entries);
  if (own_ids.empty()) return cleaned;

  const SetupState state(*dirs);
  ConfigureReport report;
  std::optional<std::string> previous_applied_id;
  bool not_recovered = false;
  if (claude_app_gateway_state(index) == GatewayState::ours) {
    auto lookup = state.look_up_state_record(kTarget);
    if (!lookup) return std::unexpected(std::move(lookup.error()));
    const std::optional<Json>& record = lookup->record;
    if (record && record->is_object()) {
      auto previous = record->find("previous_applied_id");
      if (previous != record->end() && previous->is_string()) {
        previous_applied_id = previous->get<std::string>();
      }
    } else if (lookup->lost) {
      // The backups of the index still show which entry the user had applied before us.
      if (auto earlier = earlier_index(library->index_path)) {
        previous_applied_id = applied_entry_id(earlier->object);
        report.warn(recovered_from_backup_warning(platform::display_path(earlier->path)));
      } else {
        not_recovered = true;
      }
    }
  }

  remove_claude_app_entries(index, *entries, previous_applied_id);
  auto backup = save_settings_object(library->index_path, index);
  if (!backup) return std::unexpected(std::move(backup.error()));
  const auto deleted = delete_entry_files(library->folder, own_ids, {}, report);
  if (auto removed = state.remove_state_record(kTarget); !removed) {
    report.warn(state_not_updated_warning(removed.error()));
  }
  held->reset();
  if (not_recovered) {
    report.warn(not_recovered_warning(
        *backup ? std::optional<std::string>(platform::display_path(**backup)) : std::nullopt,
        backup_to_restore_from(library->index_path, not_ours)));
  }

  report.changed = true;
  report.files = {platform::display_path(library->index_path)};
  report.files.insert(report.files.end(), deleted.begin(), deleted.end());
  report_removed_leftovers(report, cleaned.files);
  report.backups = backup_display_paths(*backup);
  report.restart_required = claude_app_running(*dirs, timing_);
  return report;
}

Result<InstallReport> ClaudeAppTarget::install(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return install_desktop_package(desktop_package(brand_, *dirs, timing_), progress, timing_);
}

Result<UninstallReport> ClaudeAppTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return uninstall_desktop_package(desktop_package(brand_, *dirs, timing_), progress, timing_);
}

Result<OpenReport> ClaudeAppTarget::open() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto packaged = claude_app_packaged(timing_);
  if (!packaged) return std::unexpected(std::move(packaged.error()));
  const auto fragment = claude_app_start_fragment(*packaged, *dirs);
  if (!fragment) return fail(ErrorKind::not_installed);
  if (auto started = start_app(*fragment, timing_); !started) {
    return fail(ErrorKind::open_failed, started.error().message());
  }
  return OpenReport{*packaged ? OpenMethod::shell_app : OpenMethod::executable};
}

Result<std::vector<NativeText>> ClaudeAppTarget::close() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  std::vector<NativeText> warnings;
  if (auto closed = close_app(kTarget, kClaudeAppCloseLabel, kClaudeAppProcessName,
                              claude_app_excluded_folder(*dirs), timing_);
      !closed) {
    warnings.push_back(closed.error().text());
  }
  return warnings;
}

bool ClaudeAppTarget::running() {
  auto dirs = resolve_user_dirs();
  return dirs && claude_app_running(*dirs, timing_);
}

Result<std::vector<NativeText>> ClaudeAppTarget::restart() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  // A failed package question only means the packaged start is not chosen.
  const bool packaged = claude_app_packaged(timing_).value_or(false);
  const auto fragment = claude_app_start_fragment(packaged, *dirs);
  std::vector<NativeText> warnings;
  if (auto restarted =
          restart_app(kTarget, kClaudeAppRestartLabel, kClaudeAppProcessName,
                      claude_app_excluded_folder(*dirs), fragment.value_or(std::string()), timing_);
      !restarted) {
    warnings.push_back(restarted.error().text());
  }
  if (!fragment) warnings.emplace_back(TextCode::warning_reopen_app);
  return warnings;
}

std::vector<NativeText> ClaudeAppTarget::key_kept_elsewhere(const std::string& key) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return {};
  return entries_keeping_key(claude_app_library_folder(*dirs), key);
}

std::unique_ptr<ToolTarget> make_claude_app_target(const BrandProfile& brand) {
  return std::make_unique<ClaudeAppTarget>(brand);
}

}  // namespace qv
