#include "system/files/backup.h"

#include <gtest/gtest.h>

#include "fault_file_system.h"
#include "support/process_race.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

using testing::FaultFileSystem;
using testing::FileOp;
using testing::list_tree;
using testing::put_file;
using testing::read_file;
using testing::TempDir;

TEST(BackupSuffix, IsTheLocalDateAndTimeZeroPadded) {
  const std::vector<std::pair<platform::LocalTime, std::string>> cases = {
      {{2026, 3, 14, 9, 30, 5}, ".bak-20260314-093005"},
      {{2026, 12, 31, 23, 59, 59}, ".bak-20261231-235959"},
      {{999, 1, 1, 0, 0, 0}, ".bak-09990101-000000"},
  };
  for (const auto& [time, suffix] : cases) EXPECT_EQ(backup_suffix(time), suffix);
}

TEST(BackupFile, CopiesAnExistingFileBesideIt) {
  TempDir dir;
  const std::string bytes = "\xEF\xBB\xBF{ \"key\": \"sk-xyz\" }\r\n";
  put_file(dir / "settings.json", bytes);
  const platform::LocalTime at{2026, 3, 14, 9, 30, 5};

  const auto backup = backup_file(dir / "settings.json", at, platform::system_file_system());
  ASSERT_TRUE(backup.has_value());
  EXPECT_EQ(*backup, dir / "settings.json.bak-20260314-093005");
  EXPECT_EQ(read_file(**backup), bytes);
  EXPECT_EQ(read_file(dir / "settings.json"), bytes);
}

TEST(BackupFile, BackupsWithinOneSecondNeverReplaceOneAnother) {
  TempDir dir;
  const platform::LocalTime at{2026, 3, 14, 9, 30, 5};
  const fs::path file = dir / "settings.json";
  // Something already holding the next name, even a dangling link, is passed over too.
  fs::create_symlink(dir / "nowhere", dir / "settings.json.bak-20260314-093005-3");
  const std::vector<std::pair<std::string, std::string>> rounds = {
      {"{\"user\":true}", "settings.json.bak-20260314-093005"},
      {"{\"ours\":1}", "settings.json.bak-20260314-093005-2"},
      {"{\"ours\":2}", "settings.json.bak-20260314-093005-4"},
  };
  for (const auto& [content, name] : rounds) {
    SCOPED_TRACE(name);
    put_file(file, content);
    const auto backup = backup_file(file, at, platform::system_file_system());
    ASSERT_TRUE(backup.has_value() && backup->has_value());
    EXPECT_EQ(**backup, dir / name);
  }
  for (const auto& [content, name] : rounds) EXPECT_EQ(read_file(dir / name), content);
  EXPECT_TRUE(fs::is_symlink(dir / "settings.json.bak-20260314-093005-3"));

  // Newest first: by the time in the name, then by counter; other files are not backups.
  put_file(dir / "settings.json.bak-20260314-093004", "older");
  put_file(dir / "settings.json.bak-20260315-000000", "newer");
  put_file(dir / "settings.json.bak-2026", "not a stamp");
  put_file(dir / "other.json.bak-20260316-000000", "another file's");
  const auto listed = list_backups(file);
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> names;
  for (const auto& path : *listed) names.push_back(path.filename().string());
  EXPECT_EQ(names, (std::vector<std::string>{
                       "settings.json.bak-20260315-000000", "settings.json.bak-20260314-093005-4",
                       "settings.json.bak-20260314-093005-3", "settings.json.bak-20260314-093005-2",
                       "settings.json.bak-20260314-093005", "settings.json.bak-20260314-093004"}));
}

TEST(BackupFile, TwoProcessesBackingUpInOneSecondKeepBothCopies) {
  TempDir dir;
  const platform::LocalTime at{2026, 3, 14, 9, 30, 5};
  put_file(dir / "settings.json", "{}");
  constexpr int kEach = 20;
  const auto done = testing::race_processes(2, [&](std::size_t) {
    int made = 0;
    for (int i = 0; i < kEach; ++i) {
      auto backup = backup_file(dir / "settings.json", at, platform::system_file_system());
      if (backup && *backup) ++made;
    }
    return made == kEach;
  });
  ASSERT_TRUE(done.has_value()) << done.error();
  EXPECT_EQ(*done, (std::vector<bool>{true, true}));
  EXPECT_EQ(list_backups(dir / "settings.json").value().size(), 2u * kEach);
}

TEST(BackupFile, UsesTheCurrentLocalTime) {
  TempDir dir;
  put_file(dir / "config.toml", "x = 1\n");
  const std::string before = backup_suffix(platform::local_time_now());
  const auto backup = backup_file(dir / "config.toml");
  const std::string after = backup_suffix(platform::local_time_now());
  ASSERT_TRUE(backup.has_value() && backup->has_value());
  const std::string name = (*backup)->filename().string();
  ASSERT_EQ(name.size(), std::string("config.toml.bak-20260314-093005").size());
  const std::string suffix = name.substr(std::string("config.toml").size());
  EXPECT_GE(suffix, before);
  EXPECT_LE(suffix, after);
}

TEST(BackupFile, MakesNoCopyWithoutARegularFile) {
  TempDir dir;
  fs::create_directories(dir / "folder.json");
  fs::create_symlink(dir / "nowhere", dir / "dangling.json");
  for (const char* name : {"missing.json", "folder.json", "dangling.json"}) {
    SCOPED_TRACE(name);
    const auto before = list_tree(dir.path());
    const auto backup = backup_file(dir / name);
    ASSERT_TRUE(backup.has_value());
    EXPECT_EQ(*backup, std::nullopt);
    EXPECT_EQ(list_tree(dir.path()), before);
  }
}

TEST(BackupFile, FailsWithIoNamingTheFileBeingCopied) {
  TempDir dir;
  put_file(dir / "settings.json", "{}");
  FaultFileSystem faulty;
  faulty.fail(FileOp::copy, dir / "settings.json", "Disk quota exceeded");
  const auto backup = backup_file(dir / "settings.json", faulty);
  ASSERT_FALSE(backup.has_value());
  EXPECT_EQ(backup.error(),
            SetupError::io((dir / "settings.json").string(), "Disk quota exceeded"));
}

}  // namespace
}  // namespace qv
