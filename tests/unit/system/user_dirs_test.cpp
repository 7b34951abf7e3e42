#include "system/files/user_dirs.h"

#include <gtest/gtest.h>

#include "platform/file_system.h"

#include "environment_guard.h"

namespace qv {
namespace {

using Var = std::optional<std::string>;

struct DirsCase {
  const char* name;
  Var userprofile, home, localappdata;
  std::optional<UserDirs> expected;  // nullopt: kind `paths`
};

TEST(ResolveUserDirs, TakesTheFirstNonEmptyVariable) {
  const std::vector<DirsCase> cases = {
      {"all set", "/u/ana", "/h/ana", "/u/ana/Local", UserDirs{"/u/ana", "/u/ana/Local"}},
      {"USERPROFILE wins over HOME", "/u/ana", "/h/ana", std::nullopt,
       UserDirs{"/u/ana", "/u/ana/AppData/Local"}},
      {"empty USERPROFILE counts as unset", "", "/h/ana", std::nullopt,
       UserDirs{"/h/ana", "/h/ana/AppData/Local"}},
      {"unset USERPROFILE", std::nullopt, "/h/ana", "/l", UserDirs{"/h/ana", "/l"}},
      {"empty LOCALAPPDATA counts as unset", "/u/ana", std::nullopt, "",
       UserDirs{"/u/ana", "/u/ana/AppData/Local"}},
      {"names with spaces and accents kept as they are", "/u/José Silva", std::nullopt,
       std::nullopt, UserDirs{"/u/José Silva", "/u/José Silva/AppData/Local"}},
      {"both empty", "", "", "/l", std::nullopt},
      {"both unset", std::nullopt, std::nullopt, "/l", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::EnvironmentGuard env;
    env.set("USERPROFILE", c.userprofile);
    env.set("HOME", c.home);
    env.set("LOCALAPPDATA", c.localappdata);
    const auto dirs = resolve_user_dirs();
    if (c.expected) {
      ASSERT_TRUE(dirs.has_value()) << dirs.error().message();
      EXPECT_EQ(dirs->home, c.expected->home);
      EXPECT_EQ(dirs->local_app_data, c.expected->local_app_data);
    } else {
      ASSERT_FALSE(dirs.has_value());
      EXPECT_EQ(dirs.error(), SetupError::of(ErrorKind::paths));
    }
  }
}

TEST(ResolveUserDirs, JoinsTheFallbackWithAForwardSlash) {
  testing::EnvironmentGuard env;
  env.set("USERPROFILE", "/u/ana");
  env.set("LOCALAPPDATA", std::nullopt);
  const auto dirs = resolve_user_dirs();
  ASSERT_TRUE(dirs.has_value());
  EXPECT_EQ(platform::display_path(dirs->local_app_data / "Quorvane Setup" / "state.json"),
            "/u/ana/AppData/Local/Quorvane Setup/state.json");
}

}  // namespace
}  // namespace qv
