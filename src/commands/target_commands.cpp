#include "commands/target_commands.h"

#include "commands/args.h"
#include "commands/folder_commands.h"
#include "commands/working_commands.h"
#include "core/diagnostics.h"
#include "keys/key_store.h"
#include "keys/key_text.h"
#include "system/files/notices.h"
#include "system/files/user_dirs.h"

namespace qv {
namespace {

// Lengths first, then bytes: keys are compared exactly as stored.
bool same_key(const std::string& a, const std::string& b) {
  return a.size() == b.size() && a == b;
}

}  // namespace

std::optional<std::string> key_for_detection(KeyStore& keys) {
  auto loaded = keys.load_key();
  if (loaded) return std::move(*loaded);
  // Detection never fails because of the key store; it reports as if none were stored.
  write_diagnostic_line(loaded.error().message());
  return std::nullopt;
}

Result<DetectReport> detect_target(ToolTarget& target, KeyStore& keys) {
  return detect_target(target, key_for_detection(keys));
}

Result<DetectReport> detect_target(ToolTarget& target, const std::optional<std::string>& stored) {
  DetectReport report;
  auto install = target.installation_state();
  if (!install) return std::unexpected(install.error());
  report.install = *install;

  auto gateway = target.gateway_state();
  if (!gateway) return std::unexpected(gateway.error());
  if (*gateway == GatewayState::none) {
    report.configuration = ConfigurationState::none;
    return report;
  }
  if (*gateway == GatewayState::other) {
    report.configuration = ConfigurationState::other;
    return report;
  }

  auto key_state = target.key_state();
  if (!key_state) return std::unexpected(key_state.error());
  if (key_state->key) report.disk_key_masked = mask_key(*key_state->key);
  if (key_state->incomplete) {
    report.configuration = ConfigurationState::ours_incomplete;
    report.incomplete_reason = key_state->incomplete;
  } else if (stored && key_state->key && !same_key(*stored, *key_state->key)) {
    report.configuration = ConfigurationState::ours_other_key;
  } else {
    report.configuration = ConfigurationState::ours;
  }
  return report;
}

Result<InstallReport> install_target(ToolTarget& target, ProgressSink& progress) {
  auto report = target.install(progress);
  if (!report) return report;
  progress.emit(target.id(), ProgressStep::installed, NativeText(TextCode::progress_installed));
  return report;
}

Result<ConfigureReport> configure_target(ToolTarget& target, KeyStore& keys,
                                         const std::optional<std::string>& api_key,
                                         ProgressSink& progress) {
  std::string key;
  if (api_key) {
    auto checked = check_key(*api_key);
    if (!checked) return std::unexpected(checked.error());
    if (auto saved = keys.save_key(*checked); !saved) return std::unexpected(saved.error());
    key = std::move(*checked);
  } else {
    auto stored = keys.require_key();
    if (!stored) return std::unexpected(stored.error());
    if (auto usable = check_stored_key(*stored); !usable) return std::unexpected(usable.error());
    key = std::move(*stored);
  }
  progress.emit(target.id(), ProgressStep::configuring);
  NoticeCollector notices;
  auto report = target.configure(key, progress);
  if (!report) return report;
  for (auto& notice : notices.take()) report->warn(std::move(notice));
  progress.emit(target.id(), ProgressStep::configured);
  return report;
}

Result<ConfigureReport> unconfigure_target(ToolTarget& target, ProgressSink& progress) {
  progress.emit(target.id(), ProgressStep::unconfiguring,
                NativeText(TextCode::progress_unconfiguring));
  NoticeCollector notices;
  auto report = target.unconfigure(progress);
  if (!report) return report;
  for (auto& notice : notices.take()) report->warn(std::move(notice));
  progress.emit(target.id(), ProgressStep::unconfigured,
                NativeText(TextCode::progress_unconfigured));
  return report;
}

Result<UninstallReport> uninstall_target(ToolTarget& target, ProgressSink& progress) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto report = target.uninstall(progress);
  if (!report) {
    SetupError error = report.error();
    // Whatever the target said, the leftovers describe what is on disk after the attempt.
    if (carries_leftovers(error.kind())) error.set_leftovers(target.list_leftovers(*dirs));
    return std::unexpected(std::move(error));
  }
  report->leftovers = target.list_leftovers(*dirs);
  progress.emit(target.id(), ProgressStep::uninstalled, NativeText(TextCode::progress_uninstalled));
  return report;
}

std::expected<ToolTarget*, Rejection> target_argument(const ArgReader& args,
                                                      const BrandProfile& brand,
                                                      const TargetRegistry& targets) {
  auto id = args.target("id", brand);
  if (!id) return std::unexpected(Rejection::plain(id.error()));
  ToolTarget* target = targets.find(*id);
  // An enabled id whose target is not built in reads like any other unknown id.
  if (target == nullptr) {
    return std::unexpected(
        Rejection::plain(args.rejection("id", "unknown target: " + std::string(to_string(*id)))));
  }
  return target;
}

namespace {

using TargetBody = std::function<CommandOutcome(ToolTarget&, const ArgReader&, CommandContext&)>;

// A blocking command on the target named by `id`.
Command target_command(std::string name, const TargetRegistry& targets, TargetBody body) {
  Command command;
  command.name = std::move(name);
  command.run = [&targets, body = std::move(body)](const ArgReader& args,
                                                   CommandContext& context) -> CommandOutcome {
    auto target = target_argument(args, context.brand, targets);
    if (!target) return std::unexpected(target.error());
    return body(**target, args, context);
  };
  return command;
}

// Closing and restarting answer their warnings the way reports carry them.
Json warnings_json(const std::vector<NativeText>& warnings) {
  Json texts = Json::array();
  for (const auto& warning : warnings) texts.push_back(warning.portuguese());
  return Json{{"warnings", std::move(texts)}, {"warning_details", warning_details_json(warnings)}};
}

}  // namespace

void register_target_commands(CommandTable& table, const TargetRegistry& targets) {
  table.add(target_command("detect_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext&) {
                             return answer_with(detect_target(target, system_key_store()),
                                                [](const DetectReport& r) { return r.to_json(); });
                           }));
  table.add(target_command("install_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext& context) {
                             context.progress.emit(target.id(), ProgressStep::detecting,
                                                   NativeText(TextCode::progress_detecting));
                             return answer_with(install_target(target, context.progress),
                                                [](const InstallReport& r) { return r.to_json(); });
                           }));
  table.add(target_command(
      "configure_target", targets,
      [](ToolTarget& target, const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto api_key = args.optional_text("apiKey");
        if (!api_key) return std::unexpected(Rejection::plain(api_key.error()));
        auto report = configure_target(target, system_key_store(), *api_key, context.progress);
        if (report) note_restart_after_change(target.id(), report->restart_required);
        return answer_with(report, [](const ConfigureReport& r) { return r.to_configure_json(); });
      }));
  table.add(target_command("unconfigure_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext& context) {
                             auto report = unconfigure_target(target, context.progress);
                             if (report && report->changed) {
                               note_restart_after_change(target.id(), report->restart_required);
                             }
                             return answer_with(
                                 report, [](const ConfigureReport& r) { return r.to_json(); });
                           }));
  table.add(target_command("uninstall_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext& context) {
                             context.progress.emit(target.id(), ProgressStep::uninstalling,
                                                   NativeText(TextCode::progress_uninstalling));
                             return answer_with(
                                 uninstall_target(target, context.progress),
                                 [](const UninstallReport& r) { return r.to_json(); });
                           }));
  table.add(target_command(
      "open_target", targets,
      [](ToolTarget& target, const ArgReader& args, CommandContext&) -> CommandOutcome {
        auto folder = args.optional_text("folder");
        if (!folder) return std::unexpected(Rejection::plain(folder.error()));
        return answer_with(open_target_in(target, *folder),
                           [](const OpenReport& r) { return r.to_json(); });
      }));
  table.add(target_command("close_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext&) {
                             return answer_with(target.close(), warnings_json);
                           }));
  table.add(target_command("restart_target", targets,
                           [](ToolTarget& target, const ArgReader&, CommandContext&) {
                             auto warnings = target.restart();
                             if (warnings) note_restarted(target.id(), warnings->empty());
                             return answer_with(warnings, warnings_json);
                           }));
}

}  // namespace qv
