#include "system/files/remove_paths.h"

#include <gtest/gtest.h>

#include "fault_file_system.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::FaultFileSystem;
using testing::FileOp;
using testing::list_tree;
using testing::put_file;
using testing::TempDir;

TEST(RemovePaths, SkipsMissingPathsAndRemovesFilesAndFolders) {
  TempDir dir;
  put_file(dir / "home" / ".local" / "bin" / "claude.exe", "binary");
  put_file(dir / "home" / ".claude" / "projects" / "a" / "log.jsonl", "{}");
  put_file(dir / "home" / ".claude.json", "{}");
  put_file(dir / "home" / "keep.txt", "mine");

  const auto removed = remove_paths(
      {dir / "home" / "missing", dir / "home" / ".local" / "bin" / "claude.exe",
       dir / "home" / ".claude", dir / "home" / ".claude.json", dir / "home" / "also-missing"});
  ASSERT_TRUE(removed.has_value()) << removed.error().message();
  EXPECT_EQ(list_tree(dir / "home"), (std::set<std::string>{".local", ".local/bin", "keep.txt"}));
}

TEST(RemovePaths, NeverFollowsLinks) {
  TempDir dir;
  put_file(dir / "outside" / "precious.txt", "keep me");
  put_file(dir / "outside-file.txt", "keep me too");
  fs::create_directories(dir / "tool");
  fs::create_directory_symlink(dir / "outside", dir / "tool" / "linked-folder");
  fs::create_directory_symlink(dir / "outside", dir / "folder-link");
  fs::create_symlink(dir / "outside-file.txt", dir / "file-link");
  fs::create_symlink(dir / "nowhere", dir / "dangling-link");

  ASSERT_TRUE(
      remove_paths({dir / "tool", dir / "folder-link", dir / "file-link", dir / "dangling-link"})
          .has_value());
  EXPECT_EQ(list_tree(dir.path()),
            (std::set<std::string>{"outside", "outside/precious.txt", "outside-file.txt"}));
}

struct FailureCase {
  const char* name;
  FileOp op;
  bool denied_or_busy;
  std::string message;  // empty: kind `in_use`
};

TEST(RemovePaths, StopsAtTheFirstFailureWithItsKind) {
  const std::vector<FailureCase> cases = {
      {"file held open", FileOp::remove_entry, true, ""},
      {"access denied inside a folder", FileOp::remove_tree, true, ""},
      {"other failure", FileOp::remove_tree, false, "Read-only file system"},
      {"cannot examine", FileOp::entry_kind, false, "Input/output error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    put_file(dir / "first.txt", "1");
    const fs::path target = c.op == FileOp::remove_entry ? dir / "second.txt" : dir / "second";
    if (c.op == FileOp::remove_entry) {
      put_file(target, "2");
    } else {
      put_file(target / "inner.txt", "2");
    }
    put_file(dir / "third.txt", "3");
    FaultFileSystem faulty;
    faulty.fail(c.op, target, c.message.empty() ? "Device or resource busy" : c.message,
                c.denied_or_busy);

    const auto removed = remove_paths({dir / "first.txt", target, dir / "third.txt"}, faulty);
    ASSERT_FALSE(removed.has_value());
    if (c.denied_or_busy) {
      EXPECT_EQ(removed.error(), SetupError::of(ErrorKind::in_use));
    } else {
      EXPECT_EQ(removed.error(), SetupError::of(ErrorKind::failed,
                                                SetupError::io(target.string(), c.message).text()));
      EXPECT_EQ(removed.error().detail(),
                "Falha ao acessar o arquivo: " + target.string() + " (" + c.message + ")");
    }
    EXPECT_FALSE(fs::exists(dir / "first.txt"));
    EXPECT_TRUE(fs::exists(dir / "third.txt")) << "nothing after the failure is touched";
  }
}

}  // namespace
}  // namespace qv
