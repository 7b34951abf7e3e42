#include "commands/folder_commands.h"

#include "commands/args.h"
#include "core/diagnostics.h"
#include "system/files/project_folder.h"
#include "system/files/user_dirs.h"

namespace qv {
namespace {

Json folders_json(const ProjectFolders& folders, const UserDirs& dirs) {
  Json recent = Json::array();
  for (const auto& folder : folders.recent) recent.push_back(folder);
  Json out;
  out["recent"] = std::move(recent);
  out["opened"] = folders.opened;
  out["documents"] = platform::display_path(dirs.home / "Documents");
  return out;
}

CommandOutcome rejection_of(const SetupError& error) {
  return std::unexpected(Rejection::from(error));
}

}  // namespace

Result<OpenReport> open_target_in(ToolTarget& target, const std::optional<std::string>& folder) {
  if (!folder || !target.opens_in_folder()) return target.open();
  auto dirs = resolve_user_dirs();
  if (!dirs) return std::unexpected(dirs.error());
  auto& files = platform::system_file_system();
  auto checked = check_project_folder(*folder, *dirs, files);
  if (!checked) return std::unexpected(checked.error());
  auto opened = target.open_in(*checked);
  if (!opened) return opened;
  // The tool runs already: a folder that could not be remembered is offered again next time.
  if (auto remembered = remember_project_folder(*checked, *dirs, files); !remembered) {
    write_diagnostic_line(remembered.error().message());
  }
  return opened;
}

void register_folder_commands(CommandTable& table, FolderChooser chooser) {
  table.add({
      .name = "project_folders",
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader&, CommandContext&) -> CommandOutcome {
        auto dirs = resolve_user_dirs();
        if (!dirs) return rejection_of(dirs.error());
        auto folders = remembered_project_folders(*dirs, platform::system_file_system());
        if (!folders) return rejection_of(folders.error());
        return folders_json(*folders, *dirs);
      },
      .interrupted = {},
  });
  table.add({
      .name = "make_project_folder",
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader& args, CommandContext&) -> CommandOutcome {
        auto name = args.text("name");
        if (!name) return std::unexpected(Rejection::plain(name.error()));
        auto dirs = resolve_user_dirs();
        if (!dirs) return rejection_of(dirs.error());
        auto folder = make_default_project_folder(*name, *dirs, platform::system_file_system());
        if (!folder) return rejection_of(folder.error());
        return Json{{"folder", platform::display_path(*folder)}};
      },
      .interrupted = {},
  });
  table.add({
      .name = "choose_project_folder",
      // The chooser belongs to the window's thread, which keeps painting while it waits.
      .mode = Command::Mode::synchronous,
      .run = [chooser](const ArgReader& args, CommandContext&) -> CommandOutcome {
        auto title = args.text("title");
        if (!title) return std::unexpected(Rejection::plain(title.error()));
        auto start = args.optional_text("start");
        if (!start) return std::unexpected(Rejection::plain(start.error()));
        auto dirs = resolve_user_dirs();
        if (!dirs) return rejection_of(dirs.error());
        auto chosen = chooser(
            {.title = *title,
             .start_folder = start->value_or(platform::display_path(dirs->home / "Documents"))});
        if (!chosen) {
          return rejection_of(SetupError::of(
              ErrorKind::open_failed,
              NativeText(TextCode::detail_folder_chooser, {{"system", chosen.error()}})));
        }
        if (!*chosen) return Json{{"folder", nullptr}};
        auto checked = check_project_folder(**chosen, *dirs, platform::system_file_system());
        if (!checked) return rejection_of(checked.error());
        return Json{{"folder", platform::display_path(*checked)}};
      },
      .interrupted = {},
  });
}

}  // namespace qv
