#include "system/leftovers.h"

#include <gtest/gtest.h>

#include "fault_file_system.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::put_file;
using testing::TempDir;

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
    EXPECT_EQ(leftover_paths(c.id, dirs), std::vector<fs::path>(all.begin(), all.end()));
    EXPECT_TRUE(list_leftovers(c.id, dirs).empty());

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
    EXPECT_EQ(list_leftovers(c.id, dirs), expected);
  }
}

TEST(ListLeftovers, CountsALinkOnlyWhenItsTargetExists) {
  TempDir dir;
  const UserDirs dirs{dir / "home", dir / "local"};
  fs::create_directories(dir / "home");
  fs::create_directories(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "home" / ".codex");
  EXPECT_EQ(list_leftovers(TargetId::codex_app, dirs),
            std::vector<std::string>{(dir / "home" / ".codex").string()});
  fs::remove(dir / "elsewhere");
  EXPECT_TRUE(list_leftovers(TargetId::codex_app, dirs).empty());
}

}  // namespace
}  // namespace qv
