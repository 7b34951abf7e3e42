#include <gtest/gtest.h>

#include "support/quick_timing.h"
#include "support/recording_sink.h"
#include "support/toolbox_machine.h"
#include "system/processes/git_for_windows.h"

namespace qv {
namespace {

using testing::RecordingSink;
using testing::ToolboxMachine;
using Args = std::vector<std::string>;

// winget's own source, for the user alone; afterwards its per-user install folder holds git.
TEST(GitInstall, InstallsGitGitFromWingetsSourceForTheUser) {
  ToolboxMachine machine;
  RecordingSink sink;
  auto report = install_package(git_package(TargetId::claude_app), sink, testing::kQuickTiming);
  ASSERT_TRUE(report.has_value()) << report.error().message();
  EXPECT_EQ(report->status, InstallStatus::installed);
  const auto calls = machine.calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["argv"].get<Args>(),
            (Args{"install", "--id", "Git.Git", "-s", "winget", "--scope", "user",
                  "--accept-package-agreements", "--accept-source-agreements"}));
  // Where detection looks after Path (this machine's own git may be on the toolbox's Path).
  EXPECT_TRUE(std::filesystem::is_regular_file(machine.local_app_data() / "Programs" / "Git" /
                                               "cmd" / "git.exe"));

  // winget missing: the official page, as for the tools.
  ToolboxMachine without(Args{"powershell.exe"});
  RecordingSink page_sink;
  auto opened =
      install_package(git_package(TargetId::claude_app), page_sink, testing::kQuickTiming);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->status, InstallStatus::opened_page);
  EXPECT_EQ(page_sink.opened, Args{"https://git-scm.com/downloads/win"});
}

}  // namespace
}  // namespace qv
