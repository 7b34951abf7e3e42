#include "system/processes/git_for_windows.h"

#include <gtest/gtest.h>

#include "support/memory_registry.h"
#include "support/sandbox_profile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using platform::RegistryHive;
using testing::MemoryRegistry;
using testing::SandboxProfile;

void put_text(MemoryRegistry& registry, RegistryHive hive, std::string name, std::string value) {
  ASSERT_TRUE(registry.write_text(hive, kGitRegistryKey, name, value).has_value());
}

// Path first, then the install folders, then the folder the registry key names; a key whose
// folder is gone is no Git.
TEST(GitForWindows, FoundOnPathInItsFoldersOrThroughItsRegistryKey) {
  SandboxProfile profile;
  profile.set("ProgramFiles", std::nullopt);
  profile.set("ProgramW6432", std::nullopt);
  profile.set("ProgramFiles(x86)", std::nullopt);
  const UserDirs dirs{profile.home(), profile.local()};
  MemoryRegistry registry;

  auto none = detect_git_for_windows(dirs, registry);
  EXPECT_FALSE(none.installed());
  EXPECT_EQ(none.to_json().dump(),
            R"({"installed":false,"found_by":null,"program":null,"version":null})");

  // A key left by an uninstall, its folder gone.
  const fs::path custom = profile.root() / "D" / "Tools" / "Git";
  put_text(registry, RegistryHive::local_machine, "InstallPath", custom.string());
  put_text(registry, RegistryHive::local_machine, "CurrentVersion", "2.47.1");
  EXPECT_FALSE(detect_git_for_windows(dirs, registry).installed());

  SandboxProfile::write(custom / "cmd" / "git.exe", "");
  auto by_key = detect_git_for_windows(dirs, registry);
  EXPECT_EQ(by_key.found_by, GitFoundBy::registry);
  EXPECT_EQ(by_key.program, (custom / "cmd" / "git.exe").string());
  EXPECT_EQ(by_key.version, "2.47.1");

  const fs::path machine = profile.root() / "Program Files";
  profile.set("ProgramFiles", machine.string());
  SandboxProfile::write(machine / "Git" / "cmd" / "git.exe", "");
  EXPECT_EQ(detect_git_for_windows(dirs, registry).found_by, GitFoundBy::install_folder);
  const fs::path per_user = profile.local() / "Programs" / "Git" / "cmd" / "git.exe";
  SandboxProfile::write(per_user, "");
  EXPECT_EQ(detect_git_for_windows(dirs, registry).program, per_user.string());

  SandboxProfile::write(profile.path_folder() / "git.exe", "");
  auto on_path = detect_git_for_windows(dirs, registry);
  EXPECT_EQ(on_path.found_by, GitFoundBy::path);
  EXPECT_EQ(on_path.program, (profile.path_folder() / "git.exe").string());
  EXPECT_EQ(on_path.to_json()["found_by"], "path");
}

}  // namespace
}  // namespace qv
