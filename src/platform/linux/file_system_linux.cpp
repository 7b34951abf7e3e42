#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "platform/file_system.h"
#include "platform/linux/file_failure.h"
#include "platform/linux/file_replace.h"

namespace qv::platform {
namespace {

using linux_files::Descriptor;
using linux_files::failure_of;

// How often a held lock is tried again while waiting.
constexpr auto kLockPoll = std::chrono::milliseconds(10);

// flock belongs to the open file description, so it also keeps apart two holders within one
// process, and the kernel lets go when the process dies.
class LinuxFileLock final : public FileLock {
 public:
  explicit LinuxFileLock(int fd) : fd_(fd) {}
  ~LinuxFileLock() override { ::flock(fd_.get(), LOCK_UN); }

 private:
  Descriptor fd_;
};

class LinuxFileSystem final : public FileSystem {
 public:
  FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path) override {
    // O_NONBLOCK keeps a pipe or device in the file's place from hanging the worker.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ENOENT) return std::optional<std::string>();
      return std::unexpected(failure_of(errno));
    }
    Descriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(failure_of(errno));
    if (S_ISDIR(info.st_mode)) return std::unexpected(failure_of(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(FileFailure{"not a regular file", false});
    std::string content;
    content.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(failure_of(errno));
      }
      if (got == 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
    }
    return std::optional<std::string>(std::move(content));
  }

  FileResult<void> write_file(const std::filesystem::path& path, std::string_view bytes,
                              FileAccess access) override {
    return linux_files::replace_file(path, bytes, mode_for(access));
  }

  FileResult<void> copy_file(const std::filesystem::path& from, const std::filesystem::path& to,
                             FileAccess access) override {
    auto content = read_file(from);
    if (!content) return std::unexpected(content.error());
    if (!*content) return std::unexpected(failure_of(ENOENT));
    auto mode = copy_mode(from, access);
    if (!mode) return std::unexpected(mode.error());
    return linux_files::replace_file(to, **content, *mode);
  }

  FileResult<void> copy_to_new_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to, FileAccess access) override {
    auto content = read_file(from);
    if (!content) return std::unexpected(content.error());
    if (!*content) return std::unexpected(failure_of(ENOENT));
    auto mode = copy_mode(from, access);
    if (!mode) return std::unexpected(mode.error());
    return linux_files::replace_file(to, **content, *mode, /*only_new=*/true);
  }

  FileResult<std::vector<std::filesystem::path>> list_folder(
      const std::filesystem::path& folder) override {
    std::vector<std::filesystem::path> names;
    std::error_code ec;
    std::filesystem::directory_iterator entries(folder, ec);
    if (ec) {
      if (ec == std::errc::no_such_file_or_directory) return names;
      return std::unexpected(failure_of(ec));
    }
    for (const auto& entry : entries) names.push_back(entry.path().filename());
    return names;
  }

  std::vector<std::filesystem::path> remove_own_temporaries(
      const std::filesystem::path& folder) override {
    return linux_files::remove_temporaries(folder, std::chrono::seconds(0));
  }
  FileResult<EntryKind> entry_kind(const std::filesystem::path& path, bool follow_links) override {
    struct stat info {};
    const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return EntryKind::missing;
      return std::unexpected(failure_of(errno));
    }
    if (S_ISREG(info.st_mode)) return EntryKind::regular_file;
    if (S_ISDIR(info.st_mode)) return EntryKind::directory;
    if (S_ISLNK(info.st_mode)) return EntryKind::link;
    return EntryKind::other;
  }

  FileResult<void> remove_entry(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) return std::unexpected(failure_of(ec));
    return {};
  }

  FileResult<void> remove_tree(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return std::unexpected(failure_of(ec));
    return {};
  }

  FileResult<std::unique_ptr<FileLock>> lock_file(const std::filesystem::path& path,
                                                  std::chrono::milliseconds wait) override {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return std::unexpected(failure_of(errno));
    auto lock = std::make_unique<LinuxFileLock>(fd);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        const int code = errno;
        return std::unexpected(failure_of(code));
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        FileFailure failure = failure_of(EWOULDBLOCK);
        failure.timed_out = true;
        return std::unexpected(std::move(failure));
      }
      std::this_thread::sleep_for(kLockPoll);
    }
    return std::unique_ptr<FileLock>(std::move(lock));
  }

 private:
  static std::optional<mode_t> mode_for(FileAccess access) {
    if (access == FileAccess::user_only) return 0600;
    return std::nullopt;
  }

  // A copy is private with a key, else has the mode of what it copies.
  static FileResult<mode_t> copy_mode(const std::filesystem::path& from, FileAccess access) {
    if (auto mode = mode_for(access)) return *mode;
    struct stat info {};
    if (::stat(from.c_str(), &info) != 0) return std::unexpected(failure_of(errno));
    return static_cast<mode_t>(info.st_mode & 07777);
  }
};

}  // namespace

FileSystem& native_file_system() {
  static LinuxFileSystem instance;
  return instance;
}

std::string display_path(const std::filesystem::path& path) {
  return path.string();
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace qv::platform
