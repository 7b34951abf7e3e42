/*
 * Tests choosing, creating and remembering project folders inside a SandboxProfile, which supplies
 * the home folder, the local folder and the state file. Checking a folder only accepts or refuses
 * it, making the default one creates it under Documents, and remembering one writes to the state
 * file that the remembered list is later read from. That file also holds the records of the
 * targets, so a write must leave those as they are.
 */
#include "system/files/project_folder.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "support/sandbox_profile.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::SandboxProfile;

UserDirs dirs_of(const SandboxProfile& profile) {
  return {profile.home(), profile.local()};
}

std::string shown(const fs::path& path) {
  return platform::display_path(path);
}

// A folder is refused, with what the user reads, unless it is an existing folder other than the
// home folder itself; nothing is created either way.
TEST(ProjectFolder, RefusesWhatIsNotAProjectFolder) {
  SandboxProfile profile;
  const fs::path project = profile.home() / "Documents" / "loja";
  fs::create_directories(project);
  SandboxProfile::write(profile.home() / "notes.txt", "x");
  // A link to home from elsewhere: its path differs from home's, so comparing text alone would let
  // it through.
  fs::create_directory_symlink(profile.home(), profile.local() / "home-link");

  struct Case {
    std::string folder;
    std::optional<TextCode> refusal;
  };
  // The home folder appears in four spellings: plain, with a trailing slash, through Documents/..
  // and through the link. All four must be recognised as home.
  const std::vector<Case> cases{
      {"", TextCode::detail_folder_missing},
      {"Documents/loja", TextCode::detail_folder_missing},  // not a whole path
      {shown(profile.home() / "missing"), TextCode::detail_folder_missing},
      {shown(profile.home() / "notes.txt"), TextCode::detail_folder_missing},
      {shown(profile.home()), TextCode::detail_folder_is_home},
      {shown(profile.home()) + "/", TextCode::detail_folder_is_home},
      {shown(profile.home() / "Documents" / ".."), TextCode::detail_folder_is_home},
      {shown(profile.local() / "home-link"), TextCode::detail_folder_is_home},
      {shown(project), std::nullopt},
      {shown(project) + "/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    auto checked = check_project_folder(c.folder, dirs_of(profile), platform::system_file_system());
    if (!c.refusal) {
      ASSERT_TRUE(checked.has_value()) << checked.error().message();
      // Compared as the same folder on disk rather than as text, since the input may carry a
      // trailing slash.
      EXPECT_TRUE(fs::equivalent(*checked, project));
      continue;
    }
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), ErrorKind::open_failed);
    // The refusal travels as a nested code inside the error's parameters, so the test compares the
    // key of the text and not its wording.
    EXPECT_EQ(checked.error().to_json()["params"]["detail"]["code"], text_template(*c.refusal).key);
  }
  EXPECT_FALSE(fs::exists(profile.home() / "missing"));
  EXPECT_FALSE(fs::exists(profile.state()));
}

TEST(ProjectFolder, MakesTheDefaultFolderInDocumentsFromAPlainName) {
  SandboxProfile profile;
  // Bad names are those that are empty, hold a separator or a character Windows forbids, begin
  // with a space, or end with a space or dot. They are refused on each platform the test runs on.
  for (std::string bad : {"", ".", "..", "a/b", "a\\b", "C:", "x*", "what?", "trailing.",
                          "trailing ", " leading", "tab\there", "<x>", "a|b", "\"q\""}) {
    SCOPED_TRACE(bad);
    auto made = make_default_project_folder(bad, dirs_of(profile), platform::system_file_system());
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().kind(), ErrorKind::open_failed);
  }
  // Refusal comes before any creation: not even the parent Documents was made.
  EXPECT_FALSE(fs::exists(profile.home() / "Documents"));

  auto made = make_default_project_folder("Projetos Claude", dirs_of(profile),
                                          platform::system_file_system());
  ASSERT_TRUE(made.has_value()) << made.error().message();
  EXPECT_EQ(*made, profile.home() / "Documents" / "Projetos Claude");
  EXPECT_TRUE(fs::is_directory(*made));
  // Made again: the same folder, its content untouched.
  SandboxProfile::write(*made / "app.py", "print(1)\n");
  auto again = make_default_project_folder("Projetos Claude", dirs_of(profile),
                                           platform::system_file_system());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(SandboxProfile::read(*made / "app.py"), "print(1)\n");
  // A file of that name is not a folder to open in.
  SandboxProfile::write(profile.home() / "Documents" / "Claude", "");
  auto blocked =
      make_default_project_folder("Claude", dirs_of(profile), platform::system_file_system());
  ASSERT_FALSE(blocked.has_value());
  // The name itself is valid here, so the kind is io and not the open_failed of a refused name.
  EXPECT_EQ(blocked.error().kind(), ErrorKind::io);
}

// The newest first, each once, at most five; folders gone since are not offered; the records of
// the targets beside it stay as they were.
TEST(ProjectFolder, RemembersTheLastFewFoldersBesideTheTargetsRecords) {
  SandboxProfile profile;
  const auto dirs = dirs_of(profile);
  auto& files = platform::system_file_system();
  SandboxProfile::write(profile.state(), "{\n  \"claude_cli\": {\n    \"written\": []\n  }\n}\n");
  auto none = remembered_project_folders(dirs, files);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->recent.empty());
  EXPECT_FALSE(none->opened);

  std::vector<fs::path> folders;
  for (int i = 0; i < 7; ++i) {
    folders.push_back(profile.home() / ("p" + std::to_string(i)));
    fs::create_directories(folders.back());
    ASSERT_TRUE(remember_project_folder(folders.back(), dirs, files).has_value());
  }
  // After p0 to p6 the list is p6, p5, p4, p3, p2. Remembering p3 again moves it to the front
  // instead of adding it twice: p3, p6, p5, p4, p2.
  ASSERT_TRUE(remember_project_folder(folders[3], dirs, files).has_value());
  // Only the folder goes, not its entry in the record.
  fs::remove(folders[5]);

  auto remembered = remembered_project_folders(dirs, files);
  ASSERT_TRUE(remembered.has_value());
  EXPECT_TRUE(remembered->opened);
  // p5 is left out when the list is read, so four folders remain, in their order.
  EXPECT_EQ(remembered->recent, (std::vector<std::string>{shown(folders[3]), shown(folders[6]),
                                                          shown(folders[4]), shown(folders[2])}));
  auto state = Json::parse(*SandboxProfile::read(profile.state()));
  EXPECT_EQ(state["claude_cli"], Json::parse(R"({"written": []})"));
  // The record still holds the full count, p5 included: the limit applies when writing, the check
  // for existence when reading.
  EXPECT_EQ(state[std::string(kProjectFoldersRecord)]["recent"].size(), kRecentFolderCount);
}

// Values of the wrong type are skipped and leave the defaults; the call still succeeds, so a
// damaged record does not block the user.
TEST(ProjectFolder, AnUnreadableRecordReadsAsNone) {
  SandboxProfile profile;
  SandboxProfile::write(profile.state(),
                        "{\"project_folders\": {\"recent\": [1, null], \"opened\": 3}}");
  auto remembered = remembered_project_folders(dirs_of(profile), platform::system_file_system());
  ASSERT_TRUE(remembered.has_value());
  EXPECT_TRUE(remembered->recent.empty());
  EXPECT_FALSE(remembered->opened);
}

}  // namespace
}  // namespace qv
