#include <gtest/gtest.h>

#include "brand/brand_profile.h"
#include "support/temp_dir.h"
#include "system/files/user_dirs.h"
#include "targets/claude_app.h"
#include "targets/claude_cli.h"
#include "targets/codex_app.h"
#include "targets/codex_cli.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

void put_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  testing::write_file(path, bytes);
}

// The tool's target, as the app makes it.
std::unique_ptr<ToolTarget> target_of(TargetId id) {
  const BrandProfile brand = BrandProfile::compiled_in();
  switch (id) {
    case TargetId::claude_cli:
      return make_claude_cli_target(brand);
    case TargetId::claude_app:
      return make_claude_app_target(brand);
    case TargetId::codex_app:
      return make_codex_app_target(brand);
    case TargetId::codex_cli:
      return make_codex_cli_target(brand);
  }
  return nullptr;
}

struct LeftoverCase {
  TargetId id;
  std::vector<std::string> relative;  // every leftover place, in reporting order
};

TEST(ListLeftovers, ReportsTheExistingPlacesInTableOrder) {
  const std::vector<LeftoverCase> cases = {
      {TargetId::claude_cli,
       {"home/.local/bin/claude.exe", "home/.local/share/claude", "home/.claude",
        "home/.claude.json"}},
      {TargetId::codex_cli, {"local/Programs/OpenAI/Codex", "home/.codex"}},
      {TargetId::claude_app, {"home/AppData/Roaming/Claude", "local/Claude-3p/configLibrary"}},
      {TargetId::codex_app, {"home/.codex"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(to_string(c.id)));
    TempDir dir;
    const UserDirs dirs{dir / "home", dir / "local"};
    std::vector<std::string> all;
    for (const auto& relative : c.relative) all.push_back((dir / relative).string());
    EXPECT_EQ(target_of(c.id)->leftover_paths(dirs), std::vector<fs::path>(all.begin(), all.end()));
    EXPECT_TRUE(target_of(c.id)->list_leftovers(dirs).empty());

    // Every other place exists, as a file or a folder.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < all.size(); i += 2) {
      if (i % 4 == 0) {
        put_file(all[i], "x");
      } else {
        fs::create_directories(all[i]);
      }
      expected.push_back(all[i]);
    }
    EXPECT_EQ(target_of(c.id)->list_leftovers(dirs), expected);
  }
}

TEST(ListLeftovers, CountsALinkOnlyWhenItsTargetExists) {
  TempDir dir;
  const UserDirs dirs{dir / "home", dir / "local"};
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "home" / ".codex");
  EXPECT_EQ(target_of(TargetId::codex_app)->list_leftovers(dirs),
            std::vector<std::string>{(dir / "home" / ".codex").string()});
  fs::remove(dir / "elsewhere");
  EXPECT_TRUE(target_of(TargetId::codex_app)->list_leftovers(dirs).empty());
}

}  // namespace
}  // namespace qv
