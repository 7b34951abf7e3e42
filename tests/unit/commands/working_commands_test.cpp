// In the Linux suites: the sandbox profile it needs sets the environment through POSIX calls.
#include <gtest/gtest.h>

#include "commands/folder_commands.h"
#include "commands/working_commands.h"
#include "support/sandbox_profile.h"
#include "system/files/project_folder.h"
#include "system/files/restart_pending.h"
#include "unit/commands/fakes.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::SandboxProfile;
using testing_support::FakeTarget;

std::string detail_code(const SetupError& error) {
  return error.to_json()["params"]["detail"]["code"].get<std::string>();
}

// A folder is checked before anything starts; the tool opens there and the folder is remembered
// only once it has opened.
TEST(OpenTargetIn, ChecksTheFolderOpensThereAndRemembersIt) {
  SandboxProfile profile;
  const UserDirs dirs{profile.home(), profile.local()};
  FakeTarget cli(TargetId::claude_cli);
  cli.works_in_folder = true;
  cli.open_result = OpenReport{OpenMethod::windows_terminal};

  struct Refused {
    std::string folder;
    std::string code;
  };
  for (const auto& c :
       {Refused{platform::display_path(profile.home()), "native.detail.folderIsHome"},
        Refused{platform::display_path(profile.home() / "gone"), "native.detail.folderMissing"}}) {
    SCOPED_TRACE(c.folder);
    auto refused = open_target_in(cli, c.folder);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), ErrorKind::open_failed);
    EXPECT_EQ(detail_code(refused.error()), c.code);
  }
  EXPECT_FALSE(cli.opened_in.has_value());
  EXPECT_FALSE(fs::exists(profile.state()));

  const fs::path project = profile.home() / "Documents" / "Claude";
  fs::create_directories(project);
  cli.open_result = fail(ErrorKind::open_failed, "no terminal");
  EXPECT_FALSE(open_target_in(cli, platform::display_path(project)).has_value());
  EXPECT_EQ(cli.opened_in, project);
  EXPECT_FALSE(fs::exists(profile.state()));  // not opened: not remembered

  cli.open_result = OpenReport{OpenMethod::power_shell};
  auto opened = open_target_in(cli, platform::display_path(project));
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->method, OpenMethod::power_shell);
  auto remembered = remembered_project_folders(dirs, platform::system_file_system());
  ASSERT_TRUE(remembered.has_value());
  EXPECT_EQ(remembered->recent, std::vector<std::string>{platform::display_path(project)});
  EXPECT_TRUE(remembered->opened);

  // Without a folder, and for an app (which does not work in one), the tool opens as before.
  cli.opened_in.reset();
  EXPECT_TRUE(open_target_in(cli, std::nullopt).has_value());
  EXPECT_FALSE(cli.opened_in.has_value());
  FakeTarget app(TargetId::claude_app);
  EXPECT_TRUE(open_target_in(app, platform::display_path(profile.home())).has_value());
  EXPECT_FALSE(app.opened_in.has_value());
}

// A change made while the app runs waits until the app restarted or is found not running; a
// change made while it does not run leaves nothing waiting.
TEST(RestartAfterChange, WaitsUntilRestartedOrNoLongerRunning) {
  SandboxProfile profile;
  const UserDirs dirs{profile.home(), profile.local()};
  FakeTarget app(TargetId::claude_app);
  app.runs = true;

  note_restart_after_change(TargetId::claude_app, true);
  EXPECT_EQ(change_waits_for_restart(app), true);
  note_restarted(TargetId::claude_app, /*without_warnings=*/false);  // the script failed
  EXPECT_EQ(change_waits_for_restart(app), true);
  note_restarted(TargetId::claude_app, /*without_warnings=*/true);
  EXPECT_EQ(change_waits_for_restart(app), false);

  note_restart_after_change(TargetId::claude_app, true);
  app.runs = false;  // closed by the user: its next start reads the change
  EXPECT_EQ(change_waits_for_restart(app), false);
  app.runs = true;
  EXPECT_EQ(change_waits_for_restart(app), false);

  note_restart_after_change(TargetId::claude_app, true);
  note_restart_after_change(TargetId::claude_app, false);
  EXPECT_EQ(change_waits_for_restart(app), false);
}

}  // namespace
}  // namespace qv
