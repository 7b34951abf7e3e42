/*
 * Takes one sandbox profile through the whole life of the list of targets waiting for a restart:
 * nothing waiting, two targets added, each removed in turn. Every step builds on the state file
 * the step before left, so the order of the calls matters.
 */
#include "system/files/restart_pending.h"

#include <gtest/gtest.h>

#include "support/sandbox_profile.h"

namespace qv {
namespace {

using testing::SandboxProfile;

TEST(RestartPending, WaitsPerTargetUntilCleared) {
  SandboxProfile profile;
  const UserDirs dirs{profile.home(), profile.local()};
  auto& files = platform::system_file_system();
  // Nothing waits, and clearing nothing writes nothing.
  ASSERT_TRUE(set_restart_pending(TargetId::claude_app, false, dirs, files).has_value());
  EXPECT_FALSE(std::filesystem::exists(profile.state()));
  EXPECT_EQ(restart_pending(TargetId::claude_app, dirs, files), false);

  ASSERT_TRUE(set_restart_pending(TargetId::claude_app, true, dirs, files).has_value());
  // Setting a target that already waits succeeds and adds no second entry: claude_app is set
  // twice, yet the file text below lists it once.
  ASSERT_TRUE(set_restart_pending(TargetId::claude_app, true, dirs, files).has_value());
  ASSERT_TRUE(set_restart_pending(TargetId::codex_app, true, dirs, files).has_value());
  EXPECT_EQ(restart_pending(TargetId::claude_app, dirs, files), true);
  EXPECT_EQ(restart_pending(TargetId::claude_cli, dirs, files), false);
  EXPECT_EQ(SandboxProfile::read(profile.state()),
            "{\n  \"restart_pending\": [\n    \"claude_app\",\n    \"codex_app\"\n  ]\n}\n");

  ASSERT_TRUE(set_restart_pending(TargetId::claude_app, false, dirs, files).has_value());
  EXPECT_EQ(restart_pending(TargetId::claude_app, dirs, files), false);
  EXPECT_EQ(restart_pending(TargetId::codex_app, dirs, files), true);
  // The last one done: the state file is as it was before anything waited.
  ASSERT_TRUE(set_restart_pending(TargetId::codex_app, false, dirs, files).has_value());
  // The key goes away with its last entry instead of staying as an empty array, while the file
  // itself stays.
  EXPECT_EQ(SandboxProfile::read(profile.state()), "{}\n");
}

}  // namespace
}  // namespace qv
