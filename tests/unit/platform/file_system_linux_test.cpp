/*
 * Runs the file system from system_file_system against real kernel objects such as pipes, sockets,
 * links, mounts and a second process, mostly inside a fresh temporary folder. Writes and copies
 * are judged from outside, by content, permission bits and the set of names in the folder; a set
 * equal to the one taken before means no temporary file stayed behind. Helper classes set up a
 * condition in their constructor and undo it in their destructor, so a test that leaves early
 * through an ASSERT does not pass a size limit or a mount on to the next. Failures are told apart
 * by the error's text and flags.
 */
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <set>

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
  // Binding creates the file at the path. A constructor cannot return a failure, so the outcome is
  // kept for the test to assert through bound().
  explicit SocketFile(const fs::path& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and at most size minus one bytes are copied, so the path stays
    // null-terminated.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  // Closing the socket does not delete its file, which stays in the folder.
  ~SocketFile() { ::close(fd_); }
  bool bound() const { return bound_; }

 private:
  int fd_;
  bool bound_ = false;
};

// Follows links, as stat does. For a path that does not exist the zeroed struct gives 0, which no
// test here expects as a mode.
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
  // Opening a pipe for reading normally waits for a writer, and none ever comes here. An
  // implementation that opened it the plain way would hang this test.
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  SocketFile socket(dir / "socket");
  // Without the bound file the socket case below would meet a missing file instead of a refused
  // one.
  ASSERT_TRUE(socket.bound());

  EXPECT_EQ(files.read_file(dir / "plain").value(), "content\n");
  EXPECT_EQ(files.read_file(dir / "link").value(), "content\n");
  // A missing file is a success without content. A link that points nowhere counts the same.
  EXPECT_EQ(files.read_file(dir / "missing").value(), std::nullopt);
  EXPECT_EQ(files.read_file(dir / "dangling").value(), std::nullopt);

  // The two are refused at different stages: the pipe can be opened and is turned down for its
  // type, while opening the socket already fails with the kernel's own text.
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"pipe", "not a regular file"},
      {"socket", "No such device or address"},
  };
  for (const auto& [name, text] : refused) {
    SCOPED_TRACE(name);
    const auto read = files.read_file(dir / name);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, text);
    // Neither permissions nor another user of the file is the cause, so the flag must stay off.
    EXPECT_FALSE(read.error().denied_or_busy);
  }
  fs::create_directories(dir / "folder");
  EXPECT_EQ(files.read_file(dir / "folder").error().text, "Is a directory");
}

TEST(LinuxFileSystem, WritesNewFilesPrivatelyAndKeepsTheModeOfExistingOnes) {
  TempDir dir;
  auto& files = system_file_system();
  // With no earlier mode to keep, even FileAccess::keep gives a new file 0600.
  ASSERT_TRUE(files.write_file(dir / "new.json", "{}\n", FileAccess::keep).has_value());
  EXPECT_EQ(mode_of(dir / "new.json"), 0600u);

  // The old text is longer than the new one, so leftover bytes would show up in the comparison.
  write_file(dir / "shared.json", "old old old");
  fs::permissions(dir / "shared.json", static_cast<fs::perms>(0644));
  ASSERT_TRUE(files.write_file(dir / "shared.json", "new", FileAccess::keep).has_value());
  EXPECT_EQ(read_file(dir / "shared.json"), "new");
  EXPECT_EQ(mode_of(dir / "shared.json"), 0644u);

  ASSERT_TRUE(files.copy_file(dir / "shared.json", dir / "new.json", FileAccess::keep).has_value());
  EXPECT_EQ(read_file(dir / "new.json"), "new");
}

// Every name in the folder, so a test sees that no temporary file was left behind.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Each case runs a write and then a copy of the result, so one expected mode covers both.
TEST(LinuxFileSystem, FilesHoldingAKeyBecomePrivateOthersKeepTheirMode) {
  struct Case {
    const char* name;
    std::optional<unsigned> before;  // nullopt: no file yet
    FileAccess access;
    unsigned after;
  };
  // keep preserves the mode a file had, while user_only ends at 0600 whatever came before. The
  // executable case shows that the mode is replaced and not just masked for the owner: 0755
  // becomes 0600, not 0700.
  const Case cases[] = {
      {"new, kept", std::nullopt, FileAccess::keep, 0600},
      {"new, private", std::nullopt, FileAccess::user_only, 0600},
      {"shared, kept", 0644, FileAccess::keep, 0644},
      {"group, kept", 0640, FileAccess::keep, 0640},
      {"shared, private", 0644, FileAccess::user_only, 0600},
      {"executable, private", 0755, FileAccess::user_only, 0600},
  };
  auto& files = system_file_system();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.before) {
      write_file(dir / "settings.json", "{\"old\": true}");
      // Set explicitly because the mode a file is created with depends on the umask.
      fs::permissions(dir / "settings.json", static_cast<fs::perms>(*c.before));
    }
    ASSERT_TRUE(files.write_file(dir / "settings.json", "{}\n", c.access).has_value());
    EXPECT_EQ(read_file(dir / "settings.json"), "{}\n");
    EXPECT_EQ(mode_of(dir / "settings.json"), c.after);
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"settings.json"});

    // A copy (a backup) of it: private with a key, else the mode of what it copies.
    ASSERT_TRUE(files.copy_file(dir / "settings.json", dir / "copy", c.access).has_value());
    EXPECT_EQ(read_file(dir / "copy"), "{}\n");
    // A copy made with keep takes the mode of its source and not the default for new files: the
    // group case gives 0640 although the copy did not exist before.
    EXPECT_EQ(mode_of(dir / "copy"), c.after);
  }
}

// The process may write no file larger than the limit while alive: a write beyond it fails half
// way, as on a full disk, without needing one.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    // Writing past the limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write returns an error instead.
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    // Just the soft limit is lowered. The hard limit stays as it was, so the destructor can raise
    // the soft one again without privileges.
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  // The limit goes back before the handler: while it is in force, the signal has to stay ignored.
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the old state a second time, possibly while another object's limit should
  // still hold.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST(LinuxFileSystem, AWriteOrCopyThatFailsHalfWayLeavesTheOldFileWhole) {
  TempDir dir;
  auto& files = system_file_system();
  const std::string old_settings = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}\n";
  const std::string old_backup = "{\"earlier\": \"backup\"}\n";
  // Sixteen times the limit of 4096 bytes set below, so the first part of each write succeeds
  // before the rest fails.
  const std::string large(64 * 1024, 'x');
  // The starting files are written before the limit is set, since it binds the whole process, the
  // test's own helpers included.
  write_file(dir / "settings.json", old_settings);
  write_file(dir / "large.json", large);
  write_file(dir / "settings.json.bak-20260314-093005", old_backup);
  const auto before = names_in(dir.path());

  // Declared outside the block so that the checks run once the limit is lifted. It would otherwise
  // also apply to test output that goes to a file.
  FileResult<void> written, new_file, copied;
  {
    const FileSizeLimit limit(4096);
    written = files.write_file(dir / "settings.json", large, FileAccess::user_only);
    // There is no old file to protect here; what must not appear is a partial new.json.
    new_file = files.write_file(dir / "new.json", large, FileAccess::keep);
    copied = files.copy_file(dir / "large.json", dir / "settings.json.bak-20260314-093005",
                             FileAccess::keep);
  }
  for (const auto* outcome : {&written, &new_file, &copied}) {
    ASSERT_FALSE(outcome->has_value());
    EXPECT_EQ(outcome->error().text, "File too large");
  }
  EXPECT_EQ(read_file(dir / "settings.json"), old_settings);
  EXPECT_EQ(read_file(dir / "settings.json.bak-20260314-093005"), old_backup);
  // Both settings.json and the backup were in the folder before, so the set grows if new.json or a
  // temporary file remains.
  EXPECT_EQ(names_in(dir.path()), before) << "no temporary file and no partial new file";
}

// A tmpfs of a few pages mounted for the test, unmounted (and its folder removed) however the test
// ends. Only a privileged process may mount one.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& at) : at_(at) {
    fs::create_directories(at_);
    // 64k is sixteen of the 4096-byte blocks that fill() writes, so filling it takes a moment.
    mounted_ = ::mount("tmpfs", at_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
    // Read straight away, before another call can change errno.
    if (!mounted_) reason_ = std::strerror(errno);
  }
  ~SmallDisk() {
    // MNT_DETACH takes the mount out of the tree even if something still has a file open on it.
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

  // Writes to a filler file until the disk refuses another byte.
  void fill() {
    const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'f');
    // Whole blocks go quickly; the single bytes after them use up what is left when a block no
    // longer fits. Both loops end at the first failed write.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string reason_;
};

TEST(LinuxFileSystem, AFullDiskLeavesEveryFileWhole) {
  TempDir dir;
  // Declared after dir and so destroyed before it: the disk is unmounted by the time the temporary
  // folder goes.
  SmallDisk disk(dir / "disk");
  // Lacking the right to mount says nothing about the code under test, so the test is skipped and
  // not failed.
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.reason();
  auto& files = system_file_system();
  const fs::path settings = dir / "disk" / "settings.json";
  const fs::path backup = dir / "disk" / "settings.json.bak-20260314-093005";
  const std::string old_settings = "{\"env\": {\"ANTHROPIC_MODEL\": \"mine\"}}\n";
  write_file(settings, old_settings);
  write_file(backup, "{\"earlier\": \"backup\"}\n");
  // The two files have to exist before this, as nothing can be written afterwards. The filler is
  // then part of the names taken next.
  disk.fill();
  const auto before = names_in(dir / "disk");

  // The new text is a few dozen bytes and still has to fail: it is built in a file of its own
  // beside the old one, and no space is left for that.
  const auto written = files.write_file(settings, "{\"env\": {\"ANTHROPIC_MODEL\": \"theirs\"}}\n",
                                        FileAccess::user_only);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().text, "No space left on device");
  // Here the source is readable and the target already exists, yet the copy needs space for a
  // separate file too.
  const auto copied = files.copy_file(settings, backup, FileAccess::user_only);
  ASSERT_FALSE(copied.has_value());
  EXPECT_EQ(copied.error().text, "No space left on device");

  EXPECT_EQ(read_file(settings), old_settings);
  EXPECT_EQ(read_file(backup), "{\"earlier\": \"backup\"}\n");
  EXPECT_EQ(names_in(dir / "disk"), before);
}

TEST(LinuxFileSystem, ALinkStaysALinkAndTheFileItPointsToIsReplaced) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link → where it points
    std::string file;                                        // the file written in the end
  };
  // Relative targets count from the folder of the link, not from the working directory. In the
  // chain, home/settings.json leads to dotfiles/link.json, whose target claude.json then means
  // dotfiles/claude.json.
  const Case cases[] = {
      {"beside", {{"home/settings.json", "settings.real"}}, "home/settings.real"},
      {"relative, elsewhere",
       {{"home/settings.json", "../dotfiles/claude.json"}},
       "dotfiles/claude.json"},
      {"chain",
       {{"home/settings.json", "../dotfiles/link.json"}, {"dotfiles/link.json", "claude.json"}},
       "dotfiles/claude.json"},
  };
  auto& files = system_file_system();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "dotfiles");
    write_file(dir / c.file, "{\"old\": true}");
    fs::permissions(dir / c.file, static_cast<fs::perms>(0644));
    for (const auto& [link, target] : c.links) fs::create_symlink(target, dir / link);
    // Both folders are recorded because a temporary file could be left beside the link or beside
    // the file it points to.
    const auto home_before = names_in(dir / "home");
    const auto dotfiles_before = names_in(dir / "dotfiles");

    ASSERT_TRUE(files.write_file(dir / "home/settings.json", "{}\n", FileAccess::keep));
    for (const auto& [link, target] : c.links) {
      EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
      // The stored target must be the same text as before, still relative, and not a resolved
      // path.
      EXPECT_EQ(fs::read_symlink(dir / link), target) << link;
    }
    EXPECT_EQ(read_file(dir / c.file), "{}\n");
    EXPECT_EQ(mode_of(dir / c.file), 0644u);
    EXPECT_EQ(names_in(dir / "home"), home_before);
    EXPECT_EQ(names_in(dir / "dotfiles"), dotfiles_before);

    // A backup copied through the link copies the file it points to.
    ASSERT_TRUE(
        files.copy_file(dir / "home/settings.json", dir / "home/backup", FileAccess::user_only));
    EXPECT_EQ(read_file(dir / "home/backup"), "{}\n");
    // The backup has to be a file of its own. As a link it would change along with the settings it
    // is meant to preserve.
    EXPECT_FALSE(fs::is_symlink(dir / "home/backup"));
  }

  // A dangling link: the file is created where it points.
  TempDir dir;
  fs::create_symlink("real.json", dir / "settings.json");
  ASSERT_TRUE(files.write_file(dir / "settings.json", "{}\n", FileAccess::user_only));
  EXPECT_TRUE(fs::is_symlink(dir / "settings.json"));
  EXPECT_EQ(read_file(dir / "real.json"), "{}\n");
  EXPECT_EQ(mode_of(dir / "real.json"), 0600u);

  // A loop of links is refused and nothing is written.
  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  const auto before = names_in(dir.path());
  const auto looped = files.write_file(dir / "loop-a", "{}\n", FileAccess::keep);
  ASSERT_FALSE(looped.has_value());
  // The two links point at each other, so following them never reaches a file. The expected text
  // is the system's own for that error.
  EXPECT_EQ(looped.error().text, std::strerror(ELOOP));
  EXPECT_EQ(names_in(dir.path()), before);
}

TEST(LinuxFileSystem, WritesOnlyOverRegularFiles) {
  TempDir dir;
  auto& files = system_file_system();
  fs::create_directories(dir / "folder.json");
  // Renaming a file over a pipe succeeds without complaint, so the type has to be checked before
  // the replacement. A folder in the way would at least make the rename fail.
  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  const auto before = names_in(dir.path());
  const std::pair<const char*, const char*> cases[] = {
      {"folder.json", "Is a directory"},
      {"pipe.json", "not a regular file"},
  };
  for (const auto& [name, text] : cases) {
    SCOPED_TRACE(name);
    const auto written = files.write_file(dir / name, "{}\n", FileAccess::keep);
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().text, text);
  }
  // Proves that the refused write did not swap the pipe for a regular file.
  EXPECT_TRUE(fs::is_fifo(dir / "pipe.json"));
  EXPECT_EQ(names_in(dir.path()), before);
}

// Blocks until the other end writes a byte or closes.
void await(int fd) {
  char byte = 0;
  // One byte or a closed end finishes the wait, and so does an error other than an interrupting
  // signal.
  while (::read(fd, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Three situations in turn: two holders in one process, a holder that is destroyed, and a holder
// in a child that ends without cleaning up.
TEST(LinuxFileSystem, ALockIsHeldAgainstOtherHoldersAndProcessesUntilLetGo) {
  TempDir dir;
  auto& files = system_file_system();
  const fs::path lock_path = dir / "state.json.lock";
  // How long an attempt that is meant to fail keeps trying before it reports timed_out.
  constexpr std::chrono::milliseconds kShort{50};

  {
    auto first = files.lock_file(lock_path, kShort);
    ASSERT_TRUE(first.has_value()) << first.error().text;
    // Another holder in the same process waits, then gives up.
    const auto second = files.lock_file(lock_path, kShort);
    ASSERT_FALSE(second.has_value());
    EXPECT_TRUE(second.error().timed_out);
  }
  auto again = files.lock_file(lock_path, kShort);
  ASSERT_TRUE(again.has_value()) << "let go when the holder is destroyed";
  // Let go before the fork. If the parent kept it, the child would wait its 5000 ms in vain and
  // answer 'n'.
  again->reset();

  // Another process holds it until it ends.
  int held[2], finish[2];
  // The child answers through the first pipe once it has tried the lock; the parent ends the child
  // by closing its side of the second.
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(finish), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(held[0]);
    ::close(finish[1]);  // else the parent's closing would never reach this end
    auto lock = files.lock_file(lock_path, std::chrono::milliseconds(5000));
    // A failed check in the child would not count in the parent's test run, so the outcome travels
    // as one byte.
    const char ok = lock ? 'y' : 'n';
    [[maybe_unused]] const auto put = ::write(held[1], &ok, 1);
    // The lock is held for as long as this waits. The exit after it runs no destructors, so the
    // kernel frees the lock, as it would for a process that was killed, and the child's copy of
    // dir does not clean up the folder the parent still uses.
    await(finish[0]);
    ::_exit(0);
  }
  ::close(held[1]);
  ::close(finish[0]);
  char ok = 0;
  // Waits for the child's answer, so the next attempt surely comes after the child has the lock.
  // If the child dies first, the read returns 0 instead of hanging, because the parent has closed
  // its own copy of the writing end.
  ASSERT_EQ(::read(held[0], &ok, 1), 1);
  EXPECT_EQ(ok, 'y');
  // Checked further down, after the child has been released and waited for, so a failure does not
  // leave it behind.
  const auto refused = files.lock_file(lock_path, kShort);
  ::close(finish[1]);  // lets the child end
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(held[0]);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().timed_out);
  // The child has been reaped by now and its lock is gone with it, so this attempt should not need
  // the long wait.
  EXPECT_TRUE(files.lock_file(lock_path, std::chrono::milliseconds(5000)).has_value());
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
    // The kind seen through a link, then the kind of the entry itself. They differ just for
    // folder-link.
    EntryKind followed, itself;
  };
  // The last case uses a regular file as if it were a folder. The kernel has a different error for
  // that than for a missing name, but both must come back as missing and not as a failure.
  for (const Case& c : {Case{"file", EntryKind::regular_file, EntryKind::regular_file},
                        Case{"folder", EntryKind::directory, EntryKind::directory},
                        Case{"folder-link", EntryKind::directory, EntryKind::link},
                        Case{"pipe", EntryKind::other, EntryKind::other},
                        Case{"missing", EntryKind::missing, EntryKind::missing},
                        Case{"file/below-a-file", EntryKind::missing, EntryKind::missing}}) {
    SCOPED_TRACE(c.name);
    // The second argument says whether a link at the end of the path is followed.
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
  // A regular file stands where a folder is needed. Waiting or gaining rights would not help, so
  // this must not be reported as denied or busy.
  const auto other = files.create_directories(dir / "blocker" / "sub");
  ASSERT_FALSE(other.has_value());
  EXPECT_FALSE(other.error().denied_or_busy) << other.error().text;
}

// A kill between creating the temporary file and renaming it leaves it behind, hidden, holding a
// copy of the user's file; the next write in that folder takes it away, but never one still being
// written, nor anything that is not ours.
TEST(LinuxFileSystem, AWriteRemovesOurStaleTemporaryFilesFromItsFolder) {
  TempDir dir;
  auto& files = system_file_system();
  // Age separates a file left by a killed process from one being written right now; two hours has
  // to count as abandoned.
  const auto stale = fs::file_time_type::clock::now() - std::chrono::hours(2);
  struct Entry {
    const char* name;
    bool old;
    bool removed;
  };
  // A name is ours when it starts with a dot and ends in ".tmp-" plus six letters or digits, the
  // six characters mkostemp fills in. ".notes.tmp-abc" has three of them, and the last entry has a
  // '!' among its six.
  const Entry entries[] = {
      {".settings.json.bak-20260314-093005.tmp-AbC123", true, true},
      {".settings.json.tmp-Zz9999", true, true},
      {".state.json.tmp-q1w2e3", false, false},    // a write under way
      {".notes.tmp-abc", true, false},             // not a name of ours
      {"settings.json.tmp-AbC123", true, false},   // not hidden
      {".settings.json.tmp-AbC12!", true, false},  // not from mkostemp
  };
  for (const Entry& e : entries) {
    write_file(dir / e.name, "{\"user\": \"old content\"}");
    // Set after the content is written, since writing would move the time back to now.
    if (e.old) fs::last_write_time(dir / e.name, stale);
  }
  // A folder whose name and age both fit must survive, because the cleanup is for files.
  fs::create_directories(dir / ".folder.tmp-AbC123");
  fs::last_write_time(dir / ".folder.tmp-AbC123", stale);
  fs::create_directories(dir / "sub");
  // This one would be removed if the cleanup went down into subfolders.
  write_file(dir / "sub" / ".settings.json.tmp-AbC123", "elsewhere");
  fs::last_write_time(dir / "sub" / ".settings.json.tmp-AbC123", stale);

  // One write to settings.json clears out leftovers of other targets as well, such as the backup
  // in the first entry.
  ASSERT_TRUE(files.write_file(dir / "settings.json", "{}\n", FileAccess::keep).has_value());
  for (const Entry& e : entries) EXPECT_EQ(fs::exists(dir / e.name), !e.removed) << e.name;
  EXPECT_TRUE(fs::exists(dir / ".folder.tmp-AbC123"));
  EXPECT_TRUE(fs::exists(dir / "sub" / ".settings.json.tmp-AbC123")) << "another folder";
}

TEST(LinuxFileSystem, ACopyToANewFileTakesOnlyAFreeName) {
  TempDir dir;
  auto& files = system_file_system();
  write_file(dir / "settings.json", "{\"mine\": 1}");
  write_file(dir / "taken", "earlier backup");
  // The link's target does not exist, so a check that follows links would take this name for free
  // and create the file at "nowhere".
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  for (const char* name : {"taken", "dangling"}) {
    SCOPED_TRACE(name);
    const auto before = names_in(dir.path());
    const auto copied = files.copy_to_new_file(dir / "settings.json", dir / name, FileAccess::keep);
    ASSERT_FALSE(copied.has_value());
    // The flag sets a taken name apart from other failures, so a caller can go on to another name.
    EXPECT_TRUE(copied.error().exists);
    EXPECT_EQ(names_in(dir.path()), before) << "no temporary file left";
  }
  EXPECT_EQ(read_file(dir / "taken"), "earlier backup");
  EXPECT_FALSE(fs::exists(dir / "nowhere"));

  ASSERT_TRUE(files.copy_to_new_file(dir / "settings.json", dir / "free", FileAccess::user_only));
  EXPECT_EQ(read_file(dir / "free"), "{\"mine\": 1}");
  EXPECT_EQ(mode_of(dir / "free"), 0600u);

  auto listed = files.list_folder(dir.path());
  ASSERT_TRUE(listed.has_value());
  std::set<std::string> names;
  // Gathered into a set because a folder is listed in no particular order. The dangling link must
  // be in it too.
  for (const auto& name : *listed) names.insert(name.string());
  EXPECT_EQ(names, names_in(dir.path()));
  // Listing a folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(files.list_folder(dir / "missing").value().empty());
}

TEST(LinuxFileSystem, ShowsPathsAsTheyAre) {
  EXPECT_EQ(display_path("/home/ana/AppData/Local/Quorvane Setup/state.json"),
            "/home/ana/AppData/Local/Quorvane Setup/state.json");
  // Paths are plain bytes on Linux, so UTF-8 text becomes a path without conversion, accented
  // letters included.
  EXPECT_EQ(path_from_utf8("/home/José/.claude"), fs::path("/home/José/.claude"));
}

}  // namespace
}  // namespace qv::platform
