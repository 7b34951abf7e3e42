#include "targets/codex_app.h"

#include <filesystem>
#include <utility>

#include "core/utf8.h"
#include "platform/file_system.h"
#include "system/files/backup.h"
#include "system/files/backup_search.h"
#include "system/files/settings_file.h"
#include "system/files/state_file.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"
#include "targets/codex_config.h"
#include "targets/codex_profile.h"
#include "targets/desktop_package.h"
#include "targets/record_recovery.h"
#include "targets/user_env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::codex_app;
constexpr std::string_view kStartAppsTestTemplate =
    "if (Get-StartApps | Where-Object { $_.AppID -like '{pattern}' }) { 'yes' } else { 'no' }";
constexpr std::string_view kStartAppsOpenTemplate =
    "$id=(Get-StartApps | Where-Object { $_.AppID -like '{pattern}' } | Select-Object -First "
    "1).AppID; if ($id) { Start-Process -FilePath 'explorer.exe' -ArgumentList "
    "\"shell:AppsFolder\\$id\"; 'yes' } else { 'no' }";

// The selection keys whose earlier values the state record keeps, in this order.
constexpr std::string_view kSelectionKeys[] = {"model", "model_provider"};

Result<bool> packaged(const ProcessTiming& timing) {
  return ask_powershell_yes_no(appx_test_script(kCodexAppPackageName), timing);
}

Result<InstallState> installation(const ProcessTiming& timing) {
  auto is_package = packaged(timing);
  if (!is_package) return std::unexpected(std::move(is_package.error()));
  if (*is_package) return InstallState::installed;
  auto listed = ask_powershell_yes_no(start_apps_test_script(kCodexAppIdPattern), timing);
  if (!listed) return std::unexpected(std::move(listed.error()));
  return *listed ? InstallState::installed : InstallState::not_installed;
}

// {"previous": {...}}: the selection's text values before our first configuration.
Json previous_selection_record(const toml::table& values) {
  Json previous = Json::object();
  for (std::string_view key : kSelectionKeys) {
    if (auto text = values[key].value<std::string>()) previous[std::string(key)] = *text;
  }
  Json record = Json::object();
  record["previous"] = std::move(previous);
  return record;
}

// Puts back what the record remembers; a key it does not hold is removed, so no trace of our
// selection stays behind.
void restore_selection(TomlDocument& document, const std::optional<Json>& record) {
  const Json* previous = nullptr;
  if (record && record->is_object()) {
    auto found = record->find("previous");
    if (found != record->end() && found->is_object()) previous = &*found;
  }
  for (std::string_view key : {std::string_view("model_provider"), std::string_view("model")}) {
    const std::string name(key);
    if (previous != nullptr && previous->contains(name) && (*previous)[name].is_string()) {
      document.set_text(key, (*previous)[name].get<std::string>());
    } else {
      document.remove({name});
    }
  }
}

// What the selection of `values` says: ours, the user's own, or (not TOML) nothing.
BackupContent judge_config(const std::string& text, const BrandProfile& brand) {
  auto document = TomlDocument::parse(text, "");
  if (!document) return BackupContent::unreadable;
  auto values = document->values();
  if (!values) return BackupContent::unreadable;
  return codex_app_gateway_state(*values, brand) == GatewayState::ours ? BackupContent::ours
                                                                       : BackupContent::earlier;
}

// Without a record, only what is provably ours leaves the selection: our provider, and the model
// when it is the one we write on our own.
void remove_own_selection(TomlDocument& document, const toml::table& values,
                          const BrandProfile& brand) {
  document.remove({"model_provider"});
  const auto model = values["model"].value<std::string_view>();
  if (model && *model == built_in_codex_config(brand).model) document.remove({"model"});
}

// The selection to put back when the record that keeps it is lost: the backup made right before
// the configuration shows it; when there is no telling, nothing but ours is taken out.
struct LostSelection {
  std::optional<Json> record;                 // what to restore, from that backup
  std::optional<std::string> recovered_from;  // that backup, as the user sees it
  std::optional<std::string> restore_from;    // else: where the user may find the earlier values
};

LostSelection recover_selection(const fs::path& config, const BrandProfile& brand) {
  const BackupSearch search =
      search_backups(config, [&](const std::string& text) { return judge_config(text, brand); });
  LostSelection lost;
  if (search.before) {
    auto document = TomlDocument::parse(search.before_text, "");
    if (auto values = document ? document->values() : Result<toml::table>(toml::table{})) {
      lost.record = previous_selection_record(*values);
      lost.recovered_from = platform::display_path(*search.before);
      return lost;
    }
  }
  if (search.restore_from) lost.restore_from = platform::display_path(*search.restore_from);
  return lost;
}

DesktopPackage desktop_package(const BrandProfile& brand, const ProcessTiming& timing) {
  return DesktopPackage{
      .target = kTarget,
      .install_label = kCodexAppInstallLabel,
      .uninstall_label = kCodexAppUninstallLabel,
      .package_name = kCodexAppPackageName,
      .winget_id = kCodexAppStoreId,
      .winget_source = kCodexAppWingetSource,
      .page = brand.deployment.codex_store_url,
      .installation = [timing] { return installation(timing); },
      .packaged = [timing] { return packaged(timing); },
      // Still listed in Start after its package went is still installed.
      .installation_after_package_removal = {},
  };
}

}  // namespace

std::string start_apps_test_script(std::string_view pattern) {
  return fill_template(kStartAppsTestTemplate, {{"{pattern}", std::string(pattern)}});
}

std::string start_apps_open_script(std::string_view pattern) {
  return fill_template(kStartAppsOpenTemplate, {{"{pattern}", std::string(pattern)}});
}

CodexAppTarget::CodexAppTarget(BrandProfile brand)
    : CodexAppTarget(
          brand, [brand] { return load_codex_remote_config(brand); }, platform::system_registry(),
          kProductTiming) {}

CodexAppTarget::CodexAppTarget(BrandProfile brand, RemoteConfigSource remote_config,
                               platform::Registry& registry, ProcessTiming timing)
    : brand_(std::move(brand)),
      remote_config_(std::move(remote_config)),
      registry_(registry),
      timing_(timing) {}

Result<InstallState> CodexAppTarget::installation_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return installation(timing_);
}

Result<GatewayState> CodexAppTarget::gateway_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto config = read_codex_config(*dirs);
  if (!config) return std::unexpected(std::move(config.error()));
  return codex_app_gateway_state(config->values, brand_);
}

Result<KeyState> CodexAppTarget::key_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto config = read_codex_config(*dirs);
  if (!config) return std::unexpected(std::move(config.error()));
  const std::string name =
      codex_app_env_key(config->values).value_or(std::string(kCodexKeyVariable));
  auto variable = read_user_env(registry_, name);
  if (!variable) return std::unexpected(std::move(variable.error()));
  if (*variable && !utf8::trim_white_space(**variable).empty()) {
    return KeyState{std::move(**variable), std::nullopt};
  }
  return KeyState{std::nullopt, IncompleteReason::missing_api_key_variable};
}

Result<ToolTarget::FilesEdit> CodexAppTarget::prepare_configure(const UserDirs&,
                                                                const std::string& key,
                                                                ProgressSink&) {
  return [this, remote = remote_config_(), key](ToolFilesChange& change) -> Status {
    const UserDirs& dirs = change.dirs();
    auto config = read_codex_config(dirs);
    if (!config) return std::unexpected(std::move(config.error()));
    change.remove_own_temporaries(codex_folder(dirs));
    const std::string shown = platform::display_path(config->path);
    const bool had_file = config->document.has_value();
    if (!config->document) {
      auto empty = TomlDocument::parse("", shown);
      if (!empty) return std::unexpected(std::move(empty.error()));
      config->document = std::move(*empty);
    }
    TomlDocument& document = *config->document;
    if (auto applied = apply_codex_app_provider(document, remote); !applied) {
      return std::unexpected(std::move(applied.error()));
    }
    std::string text = document.render();
    if (text.empty() || text.back() != '\n') text += '\n';

    // The values as read, before the edit: the record describes the file being replaced. Only a
    // file that is not ours yet is remembered: configuring twice keeps the first values.
    if (had_file && codex_app_gateway_state(config->values, brand_) != GatewayState::ours) {
      if (auto saved = change.record(previous_selection_record(config->values)); !saved) {
        return std::unexpected(std::move(saved.error()));
      }
    }
    if (auto replaced = change.replace_text(config->path, text); !replaced) {
      return std::unexpected(std::move(replaced.error()));
    }
    // The file is written: a variable that cannot be set is told, and the file stays.
    if (auto set = set_user_env(registry_, remote.env_key, key); !set) {
      return std::unexpected(std::move(set.error()));
    }
    if (remote.warning) change.report().warn(*remote.warning);
    return {};
  };
}

Status CodexAppTarget::edit_for_removal(ToolFilesChange& change) {
  const UserDirs& dirs = change.dirs();
  auto config = read_codex_config(dirs);
  if (!config) return std::unexpected(std::move(config.error()));

  ConfigureReport& report = change.report();
  change.remove_own_temporaries(codex_folder(dirs));
  if (config->document) {
    TomlDocument& document = *config->document;
    bool rewrite = remove_codex_app_provider(document, config->values);
    const auto provider = config->values["model_provider"].value<std::string_view>();
    std::optional<LostSelection> lost;  // set when the record was lost
    if (provider && *provider == kCodexAppProvider) {
      auto lookup = change.state().look_up_state_record(kTarget);
      if (!lookup) return std::unexpected(std::move(lookup.error()));
      if (!lookup->record && lookup->lost) {
        lost = recover_selection(config->path, brand_);
        if (lost->record) {
          restore_selection(document, lost->record);
        } else {
          remove_own_selection(document, config->values, brand_);
        }
      } else {
        restore_selection(document, lookup->record);
      }
      rewrite = true;
    }
    if (rewrite) {
      auto replaced = change.replace_text(config->path, document.render());
      if (!replaced) return std::unexpected(std::move(replaced.error()));
      if (lost && lost->recovered_from) {
        report.warn(recovered_from_backup_warning(*lost->recovered_from));
      } else if (lost) {
        report.warn(not_recovered_warning(
            replaced->backup ? std::optional(platform::display_path(*replaced->backup))
                             : std::nullopt,
            lost->restore_from));
      }
      // The file is put back: a record that cannot be dropped now does not undo that.
      if (auto removed = change.forget_record(); !removed) {
        report.warn(state_not_updated_warning(removed.error()));
      }
    }
  }

  // The command-line tool's profile reads the same variable.
  auto release = release_codex_key_variable(registry_, codex_cli_profile_exists(dirs));
  if (!release) return std::unexpected(std::move(release.error()));
  if (release->changed) report.changed = true;
  if (release->warning) report.warn(*release->warning);
  return {};
}

std::vector<fs::path> CodexAppTarget::leftover_paths(const UserDirs& dirs) const {
  return {codex_folder(dirs)};
}

Result<InstallReport> CodexAppTarget::install(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return install_desktop_package(desktop_package(brand_, timing_), progress, timing_);
}

Result<UninstallReport> CodexAppTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return uninstall_desktop_package(desktop_package(brand_, timing_), progress, timing_);
}

Result<OpenReport> CodexAppTarget::open() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto opened = ask_powershell_yes_no(start_apps_open_script(kCodexAppIdPattern), timing_);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (!*opened) return fail(ErrorKind::not_installed);
  return OpenReport{OpenMethod::shell_app};
}

std::unique_ptr<ToolTarget> make_codex_app_target(const BrandProfile& brand) {
  return std::make_unique<CodexAppTarget>(brand);
}

}  // namespace qv
