#include "system/backup.h"

#include <gtest/gtest.h>

#include "fault_file_system.h"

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

  // Within the same second the later copy replaces the earlier one.
  put_file(dir / "settings.json", "{\"second\":true}");
  ASSERT_TRUE(backup_file(dir / "settings.json", at, platform::system_file_system()).has_value());
  EXPECT_EQ(read_file(dir / "settings.json.bak-20260314-093005"), "{\"second\":true}");
  EXPECT_EQ(list_tree(dir.path()).size(), 2u);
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
