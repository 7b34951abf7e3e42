#include "targets/codex_cli.h"

#include <filesystem>
#include <utility>

#include "core/utf8.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "system/files/backup.h"
#include "system/files/remove_paths.h"
#include "system/files/settings_file.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"
#include "system/formats/toml_document.h"
#include "system/processes/package_channels.h"
#include "system/processes/powershell.h"
#include "system/processes/terminal.h"
#include "targets/codex_config.h"
#include "targets/codex_profile.h"
#include "targets/user_env.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr TargetId kTarget = TargetId::codex_cli;

fs::path install_folder(const UserDirs& dirs) {
  return dirs.local_app_data / "Programs" / "OpenAI" / "Codex";
}
fs::path official_executable(const UserDirs& dirs) {
  return install_folder(dirs) / "bin" / "codex.exe";
}

bool codex_found(const UserDirs& dirs) {
  return find_command(kCodexCommand, platform::display_path(install_folder(dirs) / "bin"))
      .has_value();
}

bool regular_file_at(const fs::path& path) {
  auto kind = platform::system_file_system().entry_kind(path, true);
  return kind && *kind == platform::EntryKind::regular_file;
}

// npm leaves a codex.cmd launcher in a PATH folder.
bool npm_copy_on_path() {
  for (const std::string& folder : platform::search_path_folders()) {
    if (regular_file_at(platform::path_from_utf8(folder) / "codex.cmd")) return true;
  }
  return false;
}

// What "codex --version" says; nullopt when it cannot be run or prints no version.
std::optional<CodexVersion> installed_version(const ProcessTiming& timing) {
  auto output = run_captured(std::string(kCmd), cmd_args({"codex", "--version"}), timing);
  if (!output) return std::nullopt;
  return parse_codex_version(*output);
}

bool too_old(const std::optional<CodexVersion>& version) {
  return version && codex_too_old(*version);
}

// Codex reads profile files only from 0.134.0 on; an older copy is upgraded the way it was
// installed.
Status upgrade_codex(const BrandProfile& brand, ProgressSink& progress,
                     const ProcessTiming& timing) {
  if (npm_copy_on_path()) {
    ProcessCommand command;
    command.label = "codex-npm-upgrade";
    command.program = std::string(kCmd);
    command.arguments =
        cmd_args({"npm", "install", "-g", std::string(kCodexNpmPackage) + "@latest"});
    command.time_limit = timing.install_limit;
    command.target = kTarget;
    return run_logged(command, progress, timing);
  }
  return run_install_script(kTarget, "codex", brand.deployment.codex_install_script_url, progress,
                            timing);
}

}  // namespace

CodexCliTarget::CodexCliTarget(BrandProfile brand)
    : CodexCliTarget(
          brand, [brand] { return load_codex_remote_config(brand); }, platform::system_registry(),
          kProductTiming) {}

CodexCliTarget::CodexCliTarget(BrandProfile brand, RemoteConfigSource remote_config,
                               platform::Registry& registry, ProcessTiming timing)
    : brand_(std::move(brand)),
      remote_config_(std::move(remote_config)),
      registry_(registry),
      timing_(timing) {}

Result<InstallState> CodexCliTarget::installation_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  return codex_found(*dirs) ? InstallState::installed : InstallState::not_installed;
}

Result<GatewayState> CodexCliTarget::gateway_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (codex_cli_profile_exists(*dirs)) return GatewayState::ours;
  auto config = read_codex_config(*dirs);
  if (!config) return std::unexpected(std::move(config.error()));
  return codex_cli_config_gateway_state(config->values);
}

Result<KeyState> CodexCliTarget::key_state() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  auto variable = read_user_env(registry_, kCodexKeyVariable);
  if (!variable) return std::unexpected(std::move(variable.error()));

  KeyState state;
  if (*variable && !utf8::trim_white_space(**variable).empty()) state.key = std::move(**variable);

  const fs::path profile = codex_profile_path(*dirs, kCodexProfileName);
  auto text = read_optional_text(profile);
  const bool readable =
      text && *text && TomlDocument::parse(**text, platform::display_path(profile)).has_value();
  if (!readable) {
    state.incomplete = IncompleteReason::profile_unreadable;
  } else if (codex_found(*dirs) && too_old(installed_version(timing_))) {
    state.incomplete = IncompleteReason::codex_too_old;
  } else if (!state.key) {
    state.incomplete = IncompleteReason::missing_api_key_variable;
  }
  return state;
}

Result<ToolTarget::FilesEdit> CodexCliTarget::prepare_configure(const UserDirs& dirs,
                                                                const std::string& key,
                                                                ProgressSink& progress) {
  if (codex_found(dirs)) {
    progress.emit(kTarget, ProgressStep::installing,
                  NativeText(TextCode::progress_upgrading_codex));
    if (too_old(installed_version(timing_))) {
      if (auto upgraded = upgrade_codex(brand_, progress, timing_); !upgraded) {
        return std::unexpected(std::move(upgraded.error()));
      }
      if (too_old(installed_version(timing_))) {
        return fail(ErrorKind::install_failed, NativeText(TextCode::detail_codex_too_old));
      }
    }
  }

  // The tool keeps no record: removal takes its profile out whole.
  return [this, remote = remote_config_(), key](ToolFilesChange& change) -> Status {
    change.remove_own_temporaries(codex_folder(change.dirs()));
    const fs::path profile = codex_profile_path(change.dirs(), remote.provider);
    if (auto replaced = change.replace_text(profile, codex_profile_text(remote)); !replaced) {
      return std::unexpected(std::move(replaced.error()));
    }
    if (auto set = set_user_env(registry_, remote.env_key, key); !set) {
      return std::unexpected(std::move(set.error()));
    }
    if (remote.warning) change.report().warn(*remote.warning);
    return {};
  };
}

Status CodexCliTarget::edit_for_removal(ToolFilesChange& change) {
  // Everything is read before anything changes: a config.toml that cannot be read stops the
  // removal with the profile and the variable as they were, so "not changed" is true.
  // The desktop app reads the same variable while config.toml selects its gateway provider.
  auto config = read_codex_config(change.dirs());
  if (!config) return std::unexpected(std::move(config.error()));
  const bool app_uses_key = codex_app_gateway_state(config->values, brand_) == GatewayState::ours;

  change.remove_own_temporaries(codex_folder(change.dirs()));
  auto removed = change.remove_file(codex_profile_path(change.dirs(), kCodexProfileName));
  if (!removed) return std::unexpected(std::move(removed.error()));

  ConfigureReport& report = change.report();
  auto release = release_codex_key_variable(registry_, app_uses_key);
  if (!release) return std::unexpected(std::move(release.error()));
  if (release->changed) report.changed = true;
  if (release->warning) report.warn(*release->warning);
  return {};
}

std::vector<fs::path> CodexCliTarget::leftover_paths(const UserDirs& dirs) const {
  return {install_folder(dirs), codex_folder(dirs)};
}

Result<InstallReport> CodexCliTarget::install(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (codex_found(*dirs)) return InstallReport{.status = InstallStatus::already_installed};

  progress.emit(kTarget, ProgressStep::installing, NativeText(TextCode::progress_installing));
  if (auto ran = run_install_script(kTarget, "codex", brand_.deployment.codex_install_script_url,
                                    progress, timing_);
      !ran) {
    return std::unexpected(std::move(ran.error()));
  }
  InstallReport report{InstallStatus::installed, {}};
  if (!codex_found(*dirs)) report.warn(NativeText(TextCode::warning_not_yet_found));
  return report;
}

Result<UninstallReport> CodexCliTarget::uninstall(ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (!codex_found(*dirs)) return UninstallReport{.status = UninstallStatus::already_absent};

  // The official copy goes with its folder; only an npm copy alone is left to npm.
  Status removed =
      !npm_copy_on_path() || regular_file_at(official_executable(*dirs))
          ? remove_paths({install_folder(*dirs)})
          : npm_uninstall(kTarget, "codex-npm-uninstall", kCodexNpmPackage, progress, timing_);
  if (!removed) return std::unexpected(std::move(removed.error()));

  if (codex_found(*dirs))
    return fail(ErrorKind::failed, NativeText(TextCode::detail_still_installed));
  return UninstallReport{.status = UninstallStatus::uninstalled};
}

Result<OpenReport> CodexCliTarget::open() {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(std::move(dirs.error()));
  if (!codex_found(*dirs)) return fail(ErrorKind::not_installed);
  auto method = open_in_terminal(dirs->home, dirs->local_app_data, kCodexOpenCommand);
  if (!method) return std::unexpected(std::move(method.error()));
  return OpenReport{*method};
}

std::unique_ptr<ToolTarget> make_codex_cli_target(const BrandProfile& brand) {
  return std::make_unique<CodexCliTarget>(brand);
}

}  // namespace qv
