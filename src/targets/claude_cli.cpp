#include "targets/claude_cli.h"

#include <filesystem>
#include <functional>
#include <utility>

#include "net/remote_config.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "system/backup.h"
#include "system/backup_search.h"
#include "system/own_leftovers.h"
#include "system/package_channels.h"
#include "system/process_runner.h"
#include "system/remove_paths.h"
#include "system/settings_file.h"
#include "system/settings_link.h"
#include "system/state_file.h"
#include "system/target_lock.h"
#include "system/terminal.h"
#include "system/user_dirs.h"
#include "targets/claude_cli_env.h"
#include "targets/record_recovery.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::claude_cli;

fs::path settings_path(const UserDirs& dirs) {
  return dirs.home / ".claude" / "settings.json";
}
fs::path native_bin_folder(const UserDirs& dirs) {
  return dirs.home / ".local" / "bin";
}
fs::path native_executable(const UserDirs& dirs) {
  return native_bin_folder(dirs) / "claude.exe";
}
fs::path native_data_folder(const UserDirs& dirs) {
  return dirs.home / ".local" / "share" / "claude";
}

struct SettingsDocument {
  fs::path path;
  Json object;
};

Result<SettingsDocument> read_settings(const UserDirs& dirs) {
  fs::path path = settings_path(dirs);
  auto object = load_settings_object(path);
  if (!object) return std::unexpected(object.error());
  return SettingsDocument{std::move(path), std::move(*object)};
}

// The member "env", or null when the file has none.
const Json& env_of(const Json& settings) {
  static const Json kAbsent;
  auto found = settings.find("env");
  return found == settings.end() ? kAbsent : *found;
}

bool claude_found(const UserDirs& dirs) {
  return find_command(kClaudeCommand, platform::display_path(native_bin_folder(dirs))).has_value();
}

bool regular_file_at(const fs::path& path) {
  auto kind = platform::system_file_system().entry_kind(path, true);
  return kind && *kind == platform::EntryKind::regular_file;
}

// An npm install leaves a claude.cmd launcher on PATH and no native executable.
bool is_npm_install(const UserDirs& dirs) {
  if (regular_file_at(native_executable(dirs))) return false;
  for (const std::string& folder : platform::search_path_folders()) {
    if (regular_file_at(platform::path_from_utf8(folder) / "claude.cmd")) return true;
  }
  return false;
}

// Backs the file up and rewrites it; answers the backup's display path, if one was made. The file
// and its backups are the user's alone: they hold the gateway's key, or the user's own. When the
// save fails, `undo` puts back what was changed before.
Result<std::vector<std::string>> save_settings(const SettingsDocument& document,
                                               const std::function<Status()>& undo = {}) {
  auto backup = save_settings_object(document.path, document.object, platform::system_file_system(),
                                     platform::FileAccess::user_only, undo);
  if (!backup) return std::unexpected(backup.error());
  return backup_display_paths(*backup);
}

// The user's "env" before any configuration: the newest backup of the settings file that does
// not point at the gateway.
std::function<bool(const Json&)> not_ours(const BrandProfile& brand) {
  return [&brand](const Json& object) {
    return claude_env_gateway_state(env_of(object), brand) != GatewayState::ours;
  };
}
std::optional<FoundBackup> earlier_settings(const fs::path& path, const BrandProfile& brand) {
  return newest_backup_where(path, not_ours(brand));
}

// The record tells what to put back only when it is readable and holds "previous".
bool record_has_previous(const std::optional<Json>& record) {
  return record && record->is_object() && record->contains("previous") &&
         record->at("previous").is_object();
}

}  // namespace

ClaudeCliTarget::ClaudeCliTarget(BrandProfile brand)
    : ClaudeCliTarget(brand, [brand] { return load_claude_remote_config(brand); }) {}

ClaudeCliTarget::ClaudeCliTarget(BrandProfile brand, RemoteConfigSource remote_config)
    : brand_(std::move(brand)), remote_config_(std::move(remote_config)) {}

Result<InstallState> ClaudeCliTarget::installation_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  return claude_found(*dirs) ? InstallState::installed : InstallState::not_installed;
}

Result<GatewayState> ClaudeCliTarget::gateway_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto settings = read_settings(*dirs);
  if (!settings) return std::unexpected(settings.error());
  return claude_env_gateway_state(env_of(settings->object), brand_);
}

Result<KeyState> ClaudeCliTarget::key_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto settings = read_settings(*dirs);
  if (!settings) return std::unexpected(settings.error());
  return claude_env_key_state(env_of(settings->object));
}

Result<ConfigureReport> ClaudeCliTarget::configure(const std::string& key, ProgressSink&) {
  const ClaudeRemoteConfig remote = remote_config_();

  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto held = lock_target_files(*dirs);
  if (!held) return std::unexpected(held.error());
  const auto leftovers = remove_own_temporaries(settings_path(*dirs).parent_path());
  auto settings = read_settings(*dirs);
  if (!settings) return std::unexpected(settings.error());

  Json& object = settings->object;
  if (!object.contains("env")) put_member(object, "env", Json::object());
  Json& env = object["env"];
  if (!env.is_object()) {
    return fail(ErrorKind::invalid_existing, platform::display_path(settings->path));
  }

  const std::vector<std::string> managed = claude_managed_keys(remote.env);
  const SetupState state(*dirs);
  auto record = state.take_state_record(kTarget);
  if (!record) return std::unexpected(record.error());
  const bool already_ours = claude_env_gateway_state(env, brand_) == GatewayState::ours;
  // The record is saved before the tool's file is touched: if it cannot be, nothing changes.
  Json updated =
      claude_record_after_configure(env, already_ours, managed, record->value_or(Json::object()));
  if (auto saved = state.put_state_record(kTarget, std::move(updated)); !saved) {
    return std::unexpected(saved.error());
  }

  write_claude_env(env, remote, key);
  // If the settings file stays as it was, so must the record.
  auto backups =
      save_settings(*settings, [&] { return state.restore_state_record(kTarget, *record); });
  if (!backups) return std::unexpected(backups.error());

  ConfigureReport report;
  report.changed = true;
  report.files.push_back(platform::display_path(settings->path));
  report.backups = std::move(*backups);
  report_removed_leftovers(report, leftovers);
  if (auto linked = written_through_link_warning(settings->path)) report.warn(*linked);
  // Claude Code prefers this variable over the settings' key, so the user must know about it.
  if (platform::environment_variable(kAnthropicApiKeyVariable).has_value()) {
    report.warn(NativeText(TextCode::warning_api_key_conflict));
  }
  if (remote.warning) report.warn(*remote.warning);
  return report;
}

Result<ConfigureReport> ClaudeCliTarget::unconfigure(ProgressSink&) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto held = lock_target_files(*dirs);
  if (!held) return std::unexpected(held.error());
  ConfigureReport report;
  report_removed_leftovers(report, remove_own_temporaries(settings_path(*dirs).parent_path()));
  auto settings = read_settings(*dirs);
  if (!settings) return std::unexpected(settings.error());

  const Json& env = env_of(settings->object);
  // Only a configuration that points at the gateway is ours to remove.
  if (!env.is_object() || claude_env_gateway_state(env, brand_) != GatewayState::ours) {
    return report;
  }

  const SetupState state(*dirs);
  auto lookup = state.look_up_state_record(kTarget);
  if (!lookup) return std::unexpected(lookup.error());
  Json record = lookup->record && lookup->record->is_object() ? *lookup->record : Json::object();
  // Every configuration records "previous" before it touches the file: without it, the record was
  // lost, and the backups beside the file still show what the user had.
  const bool recovering = !record_has_previous(lookup->record);
  bool recovered = false;
  if (recovering) {
    if (auto earlier = earlier_settings(settings->path, brand_)) {
      put_member(record, "previous", claude_previous_from(env_of(earlier->object), record));
      report.warn(recovered_from_backup_warning(platform::display_path(earlier->path)));
      recovered = true;
    }
  }
  if (!recovering || recovered) {
    restore_claude_env(settings->object, record);
  } else {
    remove_claude_env_of_ours(settings->object, record, built_in_claude_config(brand_).env);
  }

  auto backups = save_settings(*settings);
  if (!backups) return std::unexpected(backups.error());
  if (auto removed = state.remove_state_record(kTarget); !removed) {
    report.warn(state_not_updated_warning(removed.error()));
  }
  if (recovering && !recovered) {
    report.warn(not_recovered_warning(
        backups->empty() ? std::nullopt : std::optional<std::string>(backups->front()),
        backup_to_restore_from(settings->path, not_ours(brand_))));
  }

  report.changed = true;
  report.files.insert(report.files.begin(), platform::display_path(settings->path));
  report.backups = std::move(*backups);
  return report;
}

Result<InstallReport> ClaudeCliTarget::install(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  if (claude_found(*dirs)) return InstallReport{.status = InstallStatus::already_installed};

  progress.emit(kTarget, ProgressStep::installing, NativeText(TextCode::progress_installing));
  if (auto ran = run_install_script(kTarget, "claude", brand_.deployment.claude_install_script_url,
                                    progress);
      !ran) {
    return std::unexpected(ran.error());
  }

  InstallReport report{InstallStatus::installed, {}};
  if (!claude_found(*dirs)) report.warn(NativeText(TextCode::warning_not_yet_found));
  return report;
}

Result<UninstallReport> ClaudeCliTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  if (!claude_found(*dirs)) return UninstallReport{.status = UninstallStatus::already_absent};

  Status removed =
      is_npm_install(*dirs)
          ? npm_uninstall(kTarget, "claude-npm-uninstall", std::string(kClaudeNpmPackage), progress)
          : remove_paths({native_executable(*dirs), native_data_folder(*dirs)});
  if (!removed) return std::unexpected(removed.error());

  if (claude_found(*dirs))
    return fail(ErrorKind::failed, NativeText(TextCode::detail_still_installed));
  return UninstallReport{.status = UninstallStatus::uninstalled};
}

Result<OpenReport> ClaudeCliTarget::open() {
  return open_in_folder_or_home(std::nullopt);
}

Result<OpenReport> ClaudeCliTarget::open_in(const std::filesystem::path& folder) {
  return open_in_folder_or_home(folder);
}

Result<OpenReport> ClaudeCliTarget::open_in_folder_or_home(
    const std::optional<std::filesystem::path>& folder) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  if (!claude_found(*dirs)) return fail(ErrorKind::not_installed);
  auto method = open_in_terminal(dirs->home, dirs->local_app_data, kClaudeCommand, folder);
  if (!method) return std::unexpected(method.error());
  return OpenReport{*method};
}

std::unique_ptr<ToolTarget> make_claude_cli_target(const BrandProfile& brand) {
  return std::make_unique<ClaudeCliTarget>(brand);
}

}  // namespace qv
