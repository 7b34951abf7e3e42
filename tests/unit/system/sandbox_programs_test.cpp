// A toolbox machine's PATH holds none of the machine's folders, so the product's search finds
// neither Claude Code nor Codex where a user installed them, even first on the test's own PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "support/temp_dir.h"
#include "support/toolbox_machine.h"
#include "system/processes/process_runner.h"

namespace qv {
namespace {

using testing::ScopedEnv;
using testing::TempDir;
using testing::ToolboxMachine;
namespace fs = std::filesystem;

TEST(SandboxPrograms, AToolboxMachineFindsNoneOfTheToolsOnTheTestsOwnPath) {
  // A user's npm prefix first on the test's PATH, with both tools and a jq of its own.
  TempDir foreign;
  for (const char* name : {"claude", "claude.cmd", "codex", "codex.cmd", "jq"}) {
    testing::write_text(foreign / name, "#!/bin/sh\nexit 0\n");
    fs::permissions(foreign / name, fs::perms::owner_all);
  }
  ScopedEnv test_env;
  test_env.set("PATH", foreign.path().string() + ":" + std::getenv("PATH"));

  ToolboxMachine machine;
  for (const std::string& folder : platform::search_path_folders()) {
    EXPECT_TRUE(folder.starts_with(machine.root().string() + "/")) << folder;
  }
  EXPECT_EQ(find_command("claude", ""), std::nullopt);
  EXPECT_EQ(find_command("codex", ""), std::nullopt);
  // The system programs it offers are links to the first found, the tools never among them.
  EXPECT_EQ(fs::read_symlink(machine.system_bin() / "jq"), foreign / "jq");
  EXPECT_TRUE(fs::exists(machine.system_bin() / "bash"));
  EXPECT_FALSE(fs::exists(machine.system_bin() / "claude"));
}

}  // namespace
}  // namespace qv
