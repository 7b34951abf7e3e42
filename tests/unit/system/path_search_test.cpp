/*
 * Covers how a PATH value is split into folders and how a command name is then looked up in them.
 * The two splitters are pure functions tested from tables, so both rule sets run on one platform.
 * The lookup tests use real files under a ToolboxMachine and change its PATH; the extra folder is
 * searched after the PATH folders.
 */
#include <gtest/gtest.h>

#include "platform/process.h"
#include "support/toolbox_machine.h"
#include "system/processes/process_runner.h"

namespace qv {
namespace {

using testing::ToolboxMachine;
using testing::write_text;
namespace fs = std::filesystem;

struct SplitCase {
  std::string value;
  std::vector<std::string> folders;
};

// Quotes may open in the middle of an entry and are removed wherever they stand. Empty entries,
// including a quoted empty one, give no folder.
TEST(PathList, WindowsRulesSplitOnSemicolonsAndHonourQuotes) {
  const std::vector<SplitCase> cases{
      {"", {}},
      {R"(C:\a;C:\b)", {R"(C:\a)", R"(C:\b)"}},
      // A quoted entry may hold the separator; the quotes are not part of the folder.
      {R"("C:\x;y";C:\b)", {R"(C:\x;y)", R"(C:\b)"}},
      {R"(C:\Program Files\"Tool"\bin)", {R"(C:\Program Files\Tool\bin)"}},
      {";;C:\\a;", {"C:\\a"}},
      {"\"\";/a", {"/a"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::split_path_list_windows(c.value), c.folders) << c.value;
}

// A quote is an ordinary character here, so the colon inside "/a:b" still splits it and each half
// keeps its quote.
TEST(PathList, PosixRulesSplitOnColonsWithoutQuoting) {
  const std::vector<SplitCase> cases{
      {"", {}},
      {"/usr/bin:/bin::/opt/x:", {"/usr/bin", "/bin", "/opt/x"}},
      {"\"/a:b\";/c", {"\"/a", "b\";/c"}},
      {"/with space/bin", {"/with space/bin"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::split_path_list_posix(c.value), c.folders) << c.value;
}

class FindCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* folder : {"p1", "p2", "extra"}) fs::create_directories(dir(folder));
  }
  fs::path dir(const std::string& name) const { return machine.root() / name; }
  void put(const std::string& folder, const std::string& file) {
    write_text(dir(folder) / file, "x");
  }
  void set_path(const std::string& value) { machine.env().set("PATH", value); }

  // Starts with no programs, so a test finds only the files it puts there.
  ToolboxMachine machine{std::vector<std::string>{}};
};

TEST_F(FindCommand, SearchesFoldersInOrderThenTheExtraFolderWithTheFixedExtensions) {
  put("p2", "claude.cmd");
  put("extra", "claude.exe");
  set_path(dir("missing").string() + ":" + dir("p1").string() + ":" + dir("p2").string());
  // A missing PATH folder is skipped; a .cmd in a PATH folder wins over the extra folder.
  EXPECT_EQ(find_command("claude", dir("extra").string()), (dir("p2") / "claude.cmd").string());

  // Within one folder: the bare name, then .exe, .cmd, .bat, .com.
  put("p1", "tool.com");
  // The files are added from the lowest rank upwards, so each new one has to displace the previous
  // answer: .bat over .com, then .exe, then the bare name.
  put("p1", "tool.bat");
  EXPECT_EQ(find_command("tool", ""), (dir("p1") / "tool.bat").string());
  put("p1", "tool.exe");
  EXPECT_EQ(find_command("tool", ""), (dir("p1") / "tool.exe").string());
  put("p1", "tool");
  EXPECT_EQ(find_command("tool", ""), (dir("p1") / "tool").string());
}

TEST_F(FindCommand, OnlyRegularFilesWithKnownExtensionsCount) {
  set_path(dir("p1").string());
  fs::create_directories(dir("p1") / "claude.exe");  // a folder of that name
  put("p1", "claude.ps1");
  put("p1", "claude.EXE.txt");
  EXPECT_EQ(find_command("claude", dir("extra").string()), std::nullopt);
  put("extra", "claude.exe");
  EXPECT_EQ(find_command("claude", dir("extra").string()), (dir("extra") / "claude.exe").string());
}

TEST_F(FindCommand, UnsetPathSearchesOnlyTheExtraFolder) {
  put("p1", "wt.exe");
  machine.env().set("PATH", std::nullopt);
  EXPECT_EQ(find_command("wt", dir("extra").string()), std::nullopt);
  put("extra", "wt.exe");
  EXPECT_EQ(find_command("wt", dir("extra").string()), (dir("extra") / "wt.exe").string());
  // With PATH unset and an empty extra folder there is nowhere to look, although wt.exe exists in
  // both p1 and extra.
  EXPECT_EQ(find_command("wt", ""), std::nullopt);
}

}  // namespace
}  // namespace qv
