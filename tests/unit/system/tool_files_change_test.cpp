/*
 * Runs a sequence of file changes on a temporary user folder and checks that it either takes
 * effect as a whole or leaves no trace. ToolFolder sets up the files and takes snapshots,
 * run_every_step performs each kind of step without committing, and FaultFileSystem makes one
 * chosen operation fail. Comparing the snapshots before and after shows what the undo restored
 * when the change went out of scope. The last test commits instead, and checks the report, the
 * backups and the release of the lock.
 */
#include "system/files/tool_files_change.h"

#include <gtest/gtest.h>

#include <map>

#include "fault_file_system.h"
#include "system/files/target_lock.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FileOp;
using testing::put_file;
using testing::TempDir;

constexpr TargetId kTarget = TargetId::claude_cli;

// A tool's folder with a file to replace as JSON, one to replace as text and one to remove, a
// file the change creates, and the target's record from an earlier configure.
struct ToolFolder {
  // Members are initialised in the order of declaration and each path is built from the ones above
  // it, so this order must be kept. Being first, the temporary folder is also destroyed last.
  TempDir dir;
  UserDirs dirs{dir / "home", dir / "local"};
  fs::path folder = dirs.home / ".tool";
  fs::path settings = folder / "settings.json";
  fs::path config = folder / "config.toml";
  fs::path profile = folder / "profile.toml";
  fs::path entry = folder / "entry.json";
  fs::path state = SetupState(dirs).path();

  ToolFolder() {
    put_file(settings, "{\"mine\": 1}\n");
    put_file(config, "mine = 1\n");
    put_file(profile, "profile = 1\n");
    // The record exists before any change begins, so an undo has earlier content to put back
    // instead of just a file to delete.
    EXPECT_TRUE(SetupState(dirs).put_state_record(kTarget, Json::parse(R"({"previous":{}})")));
  }

  // The bytes of the user's files and of the state file (absent: nullopt).
  std::map<fs::path, std::optional<std::string>> snapshot() const {
    std::map<fs::path, std::optional<std::string>> files;
    for (const fs::path& path : {settings, config, profile, entry, state}) {
      // A missing file gets an entry too. `entry` is absent at the start, so a created file that
      // the undo leaves behind shows up as a difference.
      files[path] = fs::exists(path) ? std::optional(testing::read_file(path)) : std::nullopt;
    }
    return files;
  }
};

// Every step of a change, the way a target runs them; stops at the first failure.
Status run_every_step(const ToolFolder& tool, platform::FileSystem& files,
                      bool keep_the_record = false) {
  // Nothing here calls commit(), so each return lets `change` go out of scope with its steps still
  // open, and that is when they are undone. The order of the steps matters to the tests, one of
  // which counts the writes.
  auto change = ToolFilesChange::begin(kTarget, tool.dirs, files);
  if (!change) return std::unexpected(change.error());
  if (auto created = change->create_file(tool.entry, "{}\n", platform::FileAccess::user_only);
      !created) {
    return std::unexpected(created.error());
  }
  auto recorded = change->record(Json::parse(R"({"previous":{"mine":1}})"));
  if (!recorded) return std::unexpected(recorded.error());
  // Marks the record as final right after it is saved, so a failure in the steps below no longer
  // takes it back.
  if (keep_the_record) change->keep(*recorded);
  if (auto replaced = change->replace_file(tool.settings, Json::parse(R"({"ours": 2})"),
                                           platform::FileAccess::user_only);
      !replaced) {
    return std::unexpected(replaced.error());
  }
  if (auto replaced = change->replace_text(tool.config, "ours = 2\n"); !replaced) {
    return std::unexpected(replaced.error());
  }
  if (auto removed = change->remove_file(tool.profile); !removed) {
    return std::unexpected(removed.error());
  }
  return {};
}

TEST(ToolFilesChange, AFailureAtAnyStepLeavesTheFilesAndTheRecordAsTheyWere) {
  struct Case {
    std::string name;
    FileOp op;
    // A pointer to member, because each case builds its own ToolFolder and the real path is not
    // known when the table is written.
    fs::path ToolFolder::*path;  // null: the lock file
  };
  // Listed in the order in which run_every_step reaches them, so each further case has more
  // finished steps to undo.
  const std::vector<Case> cases = {
      {"the lock", FileOp::lock, nullptr},
      {"creating a file", FileOp::write, &ToolFolder::entry},
      {"reading the record", FileOp::read, &ToolFolder::state},
      {"saving the record", FileOp::write, &ToolFolder::state},
      {"backing up a JSON file", FileOp::copy, &ToolFolder::settings},
      {"writing a JSON file", FileOp::write, &ToolFolder::settings},
      {"backing up a text file", FileOp::copy, &ToolFolder::config},
      {"writing a text file", FileOp::write, &ToolFolder::config},
      {"backing up a file to remove", FileOp::copy, &ToolFolder::profile},
      {"removing a file", FileOp::remove_entry, &ToolFolder::profile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that nothing one failure leaves behind can reach the next.
    const ToolFolder tool;
    const auto before = tool.snapshot();
    FaultFileSystem faulty;
    const fs::path failing =
        c.path ? tool.*c.path : tool.dirs.local_app_data / "Quorvane Setup" / "targets.lock";
    faulty.fail(c.op, failing, "No space left on device");
    const Status ran = run_every_step(tool, faulty);
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind(), ErrorKind::io);
    EXPECT_NE(ran.error().message().find("No space left on device"), std::string::npos)
        << "the step's own failure is told, not the undo's";
    // The snapshot covers five named paths, so a backup left beside them would go unnoticed here.
    // The next test lists the folder itself.
    EXPECT_EQ(tool.snapshot(), before);
  }
}

TEST(ToolFilesChange, OnAFullDiskTheBackupJustMadeMakesRoomForTheUndo) {
  const ToolFolder tool;
  const auto before = tool.snapshot();
  FaultFileSystem faulty;
  // The backup is made with a copy, not a write, so it already exists when this write fails and
  // can be given up to free space.
  faulty.fail(FileOp::write, tool.settings, "No space left on device");
  // Writes: the created file, the record and the copy kept of it, the JSON file, then the first
  // try at putting the record back.
  faulty.fail_nth(FileOp::write, 5, "No space left on device");
  const Status ran = run_every_step(tool, faulty);
  ASSERT_FALSE(ran);
  // Two writes fail in this run, and the caller must hear of the first, on settings.json, and not
  // of the one met during the undo.
  EXPECT_EQ(ran.error(),
            SetupError::io(platform::display_path(tool.settings), "No space left on device"));
  EXPECT_EQ(tool.snapshot(), before);
  // Three names mean that the created entry.json was undone and that the backup of settings.json
  // is gone as well.
  EXPECT_EQ(testing::list_tree(tool.folder),
            (std::set<std::string>{"settings.json", "config.toml", "profile.toml"}))
      << "the backup went to make room";
}

TEST(ToolFilesChange, AKeptStepStaysWhenALaterOneFails) {
  const ToolFolder tool;
  auto before = tool.snapshot();
  FaultFileSystem faulty;
  // By this point the record is kept and settings.json is already replaced, so one run shows both
  // a step that stays and one that is rolled back.
  faulty.fail(FileOp::write, tool.config, "disk full");
  ASSERT_FALSE(run_every_step(tool, faulty, /*keep_the_record=*/true));
  auto after = tool.snapshot();
  EXPECT_EQ(SetupState(tool.dirs).read_state_record(kTarget).value(),
            Json::parse(R"({"previous":{"mine":1}})"));
  // The state file is meant to differ, so it is taken out of both maps and the rest must match
  // exactly.
  after.erase(tool.state);
  before.erase(tool.state);
  EXPECT_EQ(after, before);
}

TEST(ToolFilesChange, CommitReportsEveryFileItsBackupAndTheTemporariesLast) {
  const ToolFolder tool;
  put_file(tool.folder / ".settings.json.tmp-Ab12cd", "{\"key\": \"sk-left\"}");
  auto change = ToolFilesChange::begin(kTarget, tool.dirs);
  ASSERT_TRUE(change);
  change->remove_own_temporaries(tool.folder);
  // No such file exists in the folder: the name is only passed on to the report, exactly as given.
  change->removed_leftovers({"stale-entry.json"});
  EXPECT_FALSE(change->wrote()) << "clearing leftovers changes none of the user's files";
  ASSERT_TRUE(change->record(Json::parse(R"({"previous":{"mine":1}})")));
  ASSERT_TRUE(change->create_file(tool.entry, "{}\n", platform::FileAccess::user_only));
  auto settings = change->replace_file(tool.settings, Json::parse(R"({"ours": 2})"));
  ASSERT_TRUE(settings);
  ASSERT_TRUE(settings->backup);
  auto config = change->replace_text(tool.config, "ours = 2\n");
  ASSERT_TRUE(config);
  auto profile = change->remove_file(tool.profile);
  ASSERT_TRUE(profile);
  // Two layers are checked: the outer one says whether the step failed, the inner one whether
  // there was a file to remove. A missing file, as tried next, is a success with an empty result.
  ASSERT_TRUE(*profile);
  auto absent = change->remove_file(tool.folder / "absent.toml");
  ASSERT_TRUE(absent);
  EXPECT_FALSE(*absent);

  EXPECT_TRUE(change->wrote());
  // Another change waits for this one: try it with no wait at all.
  EXPECT_FALSE(
      lock_target_files(tool.dirs, platform::system_file_system(), std::chrono::milliseconds(0)));
  // Called on a moved object, so `change` must not be used for further steps. It stays in scope,
  // though, which means the free lock found below comes from the commit and not from its
  // destructor.
  const ConfigureReport report = std::move(*change).commit();
  EXPECT_TRUE(report.changed);
  const std::string left = platform::display_path(tool.folder / ".settings.json.tmp-Ab12cd");
  // The created entry.json and the state file are not listed. Replaced and removed files come in
  // the order of the steps, then the leftovers, although those were cleared first.
  EXPECT_EQ(report.files,
            (std::vector<std::string>{
                platform::display_path(tool.settings), platform::display_path(tool.config),
                platform::display_path(tool.profile), left, "stale-entry.json"}));
  EXPECT_EQ(report.backups,
            (std::vector<std::string>{platform::display_path(*settings->backup),
                                      platform::display_path(*config->backup),
                                      platform::display_path(*(*profile)->backup)}));
  EXPECT_EQ(report.deleted, (std::vector<std::string>{left, "stale-entry.json"}));
  EXPECT_TRUE(
      lock_target_files(tool.dirs, platform::system_file_system(), std::chrono::milliseconds(0)))
      << "the lock went with the commit";
  EXPECT_EQ(testing::read_file(tool.settings), "{\n  \"ours\": 2\n}\n");
  EXPECT_EQ(testing::read_file(*(*profile)->backup), "profile = 1\n");
  EXPECT_FALSE(fs::exists(tool.profile));
}

}  // namespace
}  // namespace qv
