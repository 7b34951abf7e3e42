#include "commands/working_commands.h"

#include "commands/target_commands.h"
#include "core/diagnostics.h"
#include "platform/registry.h"
#include "system/files/restart_pending.h"
#include "system/files/user_dirs.h"
#include "system/processes/git_for_windows.h"

namespace qv {
namespace {

void set_pending(TargetId id, bool pending) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return;
  if (auto set = set_restart_pending(id, pending, *dirs, platform::system_file_system()); !set) {
    write_diagnostic_line(set.error().message());
  }
}

}  // namespace

void note_restart_after_change(TargetId id, bool restart_required) {
  set_pending(id, restart_required);
}

void note_restarted(TargetId id, bool without_warnings) {
  if (without_warnings) set_pending(id, false);
}

Result<bool> change_waits_for_restart(ToolTarget& target) {
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto& files = platform::system_file_system();
  auto pending = restart_pending(target.id(), *dirs, files);
  if (!pending || !*pending) return pending;
  if (target.running()) return true;
  if (auto cleared = set_restart_pending(target.id(), false, *dirs, files); !cleared) {
    return std::unexpected(cleared.error());
  }
  return false;
}

void register_working_commands(CommandTable& table, const TargetRegistry& targets) {
  table.add({
      .name = "restart_status",
      .mode = Command::Mode::blocking,
      .run = [&targets](const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto target = target_argument(args, context.brand, targets);
        if (!target) return std::unexpected(target.error());
        auto waits = change_waits_for_restart(**target);
        if (!waits) return std::unexpected(Rejection::from(waits.error()));
        return Json{{"pending", *waits}};
      },
      .interrupted = {},
  });
  table.add({
      .name = "detect_git",
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader&, CommandContext&) -> CommandOutcome {
        auto dirs = resolve_user_dirs();
        if (!dirs) return std::unexpected(Rejection::from(dirs.error()));
        return detect_git_for_windows(*dirs, platform::system_registry()).to_json();
      },
      .interrupted = {},
  });
  table.add({
      .name = "install_git",
      .mode = Command::Mode::blocking,
      // `id` names the tool whose pane offers Git: its progress is shown there.
      .run = [&targets](const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto target = target_argument(args, context.brand, targets);
        if (!target) return std::unexpected(target.error());
        const TargetId id = (*target)->id();
        auto dirs = resolve_user_dirs();
        if (!dirs) return std::unexpected(Rejection::from(dirs.error()));
        context.progress.emit(id, ProgressStep::detecting,
                              NativeText(TextCode::progress_detecting));
        InstallReport report;
        if (detect_git_for_windows(*dirs, platform::system_registry()).installed()) {
          report.status = InstallStatus::already_installed;
        } else {
          context.progress.emit(id, ProgressStep::installing,
                                NativeText(TextCode::progress_installing));
          auto installed = install_package(git_package(id), context.progress);
          if (!installed) return std::unexpected(Rejection::from(installed.error()));
          report = std::move(*installed);
        }
        context.progress.emit(id, ProgressStep::installed,
                              NativeText(TextCode::progress_installed));
        return report.to_json();
      },
      .interrupted = {},
  });
}

}  // namespace qv
