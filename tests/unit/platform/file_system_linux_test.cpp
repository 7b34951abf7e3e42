#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace qv::platform {
namespace {

namespace fs = std::filesystem;
using qv::testing::read_file;
using qv::testing::TempDir;
using qv::testing::write_file;

// A listening socket's file: opening it fails even for root.
class SocketFile {
 public:
  explicit SocketFile(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~SocketFile() { ::close(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

unsigned mode_of(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(LinuxFileSystem, ReadsOnlyRegularFilesAndNeverBlocks) {
  TempDir dir;
  auto& files = system_file_system();
  write_file(dir / "plain", "content\n");
  fs::create_symlink(dir / "plain", dir / "link");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  SocketFile socket(dir / "socket");
  ASSERT_TRUE(socket.bound());

  EXPECT_EQ(files.read_file(dir / "plain").value(), "content\n");
  EXPECT_EQ(files.read_file(dir / "link").value(), "content\n");
  EXPECT_EQ(files.read_file(dir / "missing").value(), std::nullopt);
  EXPECT_EQ(files.read_file(dir / "dangling").value(), std::nullopt);

  const std::vector<std::pair<std::string, std::string>> refused = {
      {"pipe", "not a regular file"},
      {"socket", "No such device or address"},
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    const auto read = files.read_file(dir / name);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, text);
    EXPECT_FALSE(read.error().denied_or_busy);
  }
  fs::create_directories(dir / "folder");
  EXPECT_EQ(files.read_file(dir / "folder").error().text, "Is a directory");
}

TEST(LinuxFileSystem, WritesNewFilesPrivatelyAndKeepsTheModeOfExistingOnes) {
  TempDir dir;
  auto& files = system_file_system();
  ASSERT_TRUE(files.write_file(dir / "new.json", "{}\n").has_value());
  EXPECT_EQ(mode_of(dir / "new.json"), 0600u);

  write_file(dir / "shared.json", "old old old");
  fs::permissions(dir / "shared.json", static_cast<fs::perms>(0644));
  ASSERT_TRUE(files.write_file(dir / "shared.json", "new").has_value());
  EXPECT_EQ(read_file(dir / "shared.json"), "new");
  EXPECT_EQ(mode_of(dir / "shared.json"), 0644u);

  ASSERT_TRUE(files.copy_file(dir / "shared.json", dir / "new.json").has_value());
  EXPECT_EQ(read_file(dir / "new.json"), "new");
}

TEST(LinuxFileSystem, DescribesEntriesWithAndWithoutFollowingLinks) {
  TempDir dir;
  auto& files = system_file_system();
  write_file(dir / "file", "x");
  fs::create_directories(dir / "folder");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  struct Case {
    const char* name;
    EntryKind followed, itself;
  };
  for (const Case& c : {Case{"file", EntryKind::regular_file, EntryKind::regular_file},
                        Case{"folder", EntryKind::directory, EntryKind::directory},
                        Case{"folder-link", EntryKind::directory, EntryKind::link},
                        Case{"pipe", EntryKind::other, EntryKind::other},
                        Case{"missing", EntryKind::missing, EntryKind::missing},
                        Case{"file/below-a-file", EntryKind::missing, EntryKind::missing}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(files.entry_kind(dir / c.name, true).value(), c.followed);
    EXPECT_EQ(files.entry_kind(dir / c.name, false).value(), c.itself);
  }
}

TEST(LinuxFileSystem, ClassifiesRefusedDeletionsAsDeniedOrBusy) {
  auto& files = system_file_system();
  // The kernel refuses to delete its own files, even for root.
  const auto refused = files.remove_entry("/proc/self/status");
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().denied_or_busy) << refused.error().text;

  TempDir dir;
  write_file(dir / "blocker", "x");
  const auto other = files.create_directories(dir / "blocker" / "sub");
  ASSERT_FALSE(other.has_value());
  EXPECT_FALSE(other.error().denied_or_busy) << other.error().text;
}

TEST(LinuxFileSystem, ShowsPathsAsTheyAre) {
  EXPECT_EQ(display_path("/home/ana/AppData/Local/Quorvane Setup/state.json"),
            "/home/ana/AppData/Local/Quorvane Setup/state.json");
  EXPECT_EQ(path_from_utf8("/home/José/.claude"), fs::path("/home/José/.claude"));
}

}  // namespace
}  // namespace qv::platform
