#include "targets/claude_cli.h"

#include <filesystem>
#include <functional>
#include <utility>

#include "net/remote_config.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "system/files/backup.h"
#include "system/files/backup_search.h"
#include "system/files/remove_paths.h"
#include "system/files/settings_file.h"
#include "system/files/settings_link.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"
#include "system/processes/package_channels.h"
#include "system/processes/process_runner.h"
#include "system/processes/terminal.h"
#include "targets/claude_cli_env.h"
#include "targets/claude_cli_install.h"
#include "targets/record_recovery.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::claude_cli;

fs::path settings_path(const UserDirs& dirs) {
  return dirs.home / ".claude" / "settings.json";
}
fs::path native_data_folder(const UserDirs& dirs) {
  return dirs.home / ".local" / "share" / "claude";
}
// What Claude Code keeps of its own beside its folder (sign-in, projects), left by uninstall.
fs::path user_state_file(const UserDirs& dirs) {
  return dirs.home / ".claude.json";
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

// The member `name`, or null when the file has none.
const Json& member_of(const Json& settings, std::string_view name) {
  static const Json kAbsent;
  auto found = settings.find(name);
  return found == settings.end() ? kAbsent : *found;
}

// The member "env", or null when the file has none.
const Json& env_of(const Json& settings) {
  return member_of(settings, "env");
}

bool claude_found(const UserDirs& dirs) {
  return locate_claude(dirs).has_value();
}

// The user's "env" before any configuration: the newest backup of the settings file that does
// not point at the gateway.
std::function<bool(const Json&)> not_ours(const BrandProfile& brand) {
  return [&brand](const Json& object) {
    return claude_env_gateway_state(env_of(object), brand) != GatewayState::ours;
  };
}
JsonBackupSearch earlier_settings(const fs::path& path, const BrandProfile& brand) {
  return search_json_backups(path, not_ours(brand));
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

Result<ToolTarget::FilesEdit> ClaudeCliTarget::prepare_configure(const UserDirs&,
                                                                 const std::string& key,
                                                                 ProgressSink&) {
  return [this, remote = remote_config_(), key](ToolFilesChange& change) -> Status {
    const UserDirs& dirs = change.dirs();
    change.remove_own_temporaries(settings_path(dirs).parent_path());
    auto settings = read_settings(dirs);
    if (!settings) return std::unexpected(settings.error());

    Json& object = settings->object;
    if (!object.contains("env")) put_member(object, "env", Json::object());
    Json& env = object["env"];
    if (!env.is_object()) {
      return fail(ErrorKind::invalid_existing, platform::display_path(settings->path));
    }

    const Json& overrides = member_of(object, kClaudeModelOverridesName);
    if (!overrides.is_null() && !overrides.is_object()) {
      return fail(ErrorKind::invalid_existing, platform::display_path(settings->path));
    }

    const std::vector<std::string> managed = claude_managed_keys(remote.env);
    auto record = change.read_record();
    if (!record) return std::unexpected(record.error());
    const bool already_ours = claude_env_gateway_state(env, brand_) == GatewayState::ours;
    Json updated =
        claude_record_after_configure(env, already_ours, managed, record->value_or(Json::object()));
    updated = claude_record_overrides_after_configure(overrides, already_ours,
                                                      remote.model_overrides, updated);
    if (auto saved = change.record(std::move(updated)); !saved) {
      return std::unexpected(saved.error());
    }

    write_claude_env(env, remote, key);
    // After "env": adding the member may move the file's other members in memory.
    write_claude_model_overrides(object, remote.model_overrides);
    // The file and its backups are the user's alone: they hold the gateway's key, or the user's
    // own.
    if (auto saved = change.replace_file(settings->path, object, platform::FileAccess::user_only);
        !saved) {
      return std::unexpected(saved.error());
    }

    ConfigureReport& report = change.report();
    if (auto linked = written_through_link_warning(settings->path)) report.warn(*linked);
    // Claude Code prefers this variable over the settings' key, so the user must know about it.
    if (platform::environment_variable(kAnthropicApiKeyVariable).has_value()) {
      report.warn(NativeText(TextCode::warning_api_key_conflict));
    }
    if (remote.warning) report.warn(*remote.warning);
    // A terminal as old as this app cannot see a tool found only in the native folder.
    if (auto install = locate_claude(dirs); install && claude_in_native_folder(dirs, *install)) {
      for (NativeText& warning : put_claude_folder_on_user_path(dirs, platform::system_registry(),
                                                                !install->on_process_path)) {
        report.warn(std::move(warning));
      }
    }
    return {};
  };
}

Status ClaudeCliTarget::edit_for_removal(ToolFilesChange& change) {
  const UserDirs& dirs = change.dirs();
  change.remove_own_temporaries(settings_path(dirs).parent_path());
  auto settings = read_settings(dirs);
  if (!settings) return std::unexpected(settings.error());

  const Json& env = env_of(settings->object);
  // Only a configuration that points at the gateway is ours to remove.
  if (!env.is_object() || claude_env_gateway_state(env, brand_) != GatewayState::ours) return {};

  ConfigureReport& report = change.report();
  auto lookup = change.state().look_up_state_record(kTarget);
  if (!lookup) return std::unexpected(lookup.error());
  Json record = lookup->record && lookup->record->is_object() ? *lookup->record : Json::object();
  // Every configuration records "previous" before it touches the file: without it, the record was
  // lost, and the backups beside the file still show what the user had.
  const bool recovering = !record_has_previous(lookup->record);
  bool recovered = false;
  std::optional<std::string> restore_from;  // when not recovered: where the user may look
  const ClaudeRemoteConfig built_in = built_in_claude_config(brand_);
  if (recovering) {
    JsonBackupSearch search = earlier_settings(settings->path, brand_);
    restore_from = std::move(search.restore_from);
    if (const auto& earlier = search.before) {
      put_member(record, "previous", claude_previous_from(env_of(earlier->object), record));
      // Without the record, the ids we write by default are the ones to take out and put back.
      record =
          claude_record_overrides_after_configure(Json(), false, built_in.model_overrides, record);
      put_member(record, "previous_model_overrides",
                 claude_previous_overrides_from(
                     member_of(earlier->object, kClaudeModelOverridesName), record));
      report.warn(recovered_from_backup_warning(platform::display_path(earlier->path)));
      recovered = true;
    }
  }
  if (!recovering || recovered) {
    restore_claude_env(settings->object, record);
    restore_claude_model_overrides(settings->object, record);
  } else {
    remove_claude_env_of_ours(settings->object, record, built_in.env);
    remove_claude_overrides_of_ours(settings->object, record, built_in.model_overrides);
  }

  auto saved =
      change.replace_file(settings->path, settings->object, platform::FileAccess::user_only);
  if (!saved) return std::unexpected(saved.error());
  if (auto removed = change.forget_record(); !removed) {
    report.warn(state_not_updated_warning(removed.error()));
  }
  if (recovering && !recovered) {
    report.warn(not_recovered_warning(
        saved->backup ? std::optional(platform::display_path(*saved->backup)) : std::nullopt,
        restore_from));
  }
  return {};
}

std::vector<fs::path> ClaudeCliTarget::leftover_paths(const UserDirs& dirs) const {
  return {claude_native_executable(dirs), native_data_folder(dirs),
          settings_path(dirs).parent_path(), user_state_file(dirs)};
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
  auto installed = locate_claude(*dirs);
  if (!installed) report.warn(NativeText(TextCode::warning_not_yet_found));
  // The official installer leaves its folder off the user's Path; new terminals need it there.
  // (Configure, which follows, tells about terminals opened before.)
  if (installed && claude_in_native_folder(*dirs, *installed)) {
    for (NativeText& warning :
         put_claude_folder_on_user_path(*dirs, platform::system_registry(), false)) {
      report.warn(std::move(warning));
    }
  }
  return report;
}

Result<UninstallReport> ClaudeCliTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto install = locate_claude(*dirs);
  if (!install) return UninstallReport{.status = UninstallStatus::already_absent};

  Status removed;
  switch (install->kind) {
    case ClaudeInstallKind::winget:
      removed = winget_uninstall(kTarget, "claude-winget-uninstall", kClaudeWingetId, std::nullopt,
                                 progress);
      break;
    case ClaudeInstallKind::npm:
      removed =
          npm_uninstall(kTarget, "claude-npm-uninstall", std::string(kClaudeNpmPackage), progress);
      break;
    case ClaudeInstallKind::native:
      removed = remove_paths({claude_native_executable(*dirs), native_data_folder(*dirs)});
      break;
  }
  if (!removed) return std::unexpected(removed.error());

  if (claude_found(*dirs))
    return fail(ErrorKind::failed, NativeText(TextCode::detail_still_installed));
  UninstallReport report{.status = UninstallStatus::uninstalled};
  for (NativeText& warning : take_claude_folder_off_user_path(*dirs, platform::system_registry())) {
    report.warn(std::move(warning));
  }
  return report;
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
  auto install = locate_claude(*dirs);
  if (!install) return fail(ErrorKind::not_installed);
  // The tool found, by its path: the terminal's Path may not lead to it yet.
  auto method = open_in_terminal(dirs->home, dirs->local_app_data,
                                 terminal_command_at(install->executable), folder);
  if (!method) return std::unexpected(method.error());
  return OpenReport{*method};
}

std::unique_ptr<ToolTarget> make_claude_cli_target(const BrandProfile& brand) {
  return std::make_unique<ClaudeCliTarget>(brand);
}

}  // namespace qv
