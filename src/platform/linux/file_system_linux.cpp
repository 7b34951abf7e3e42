#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/file_system.h"

namespace qv::platform {
namespace {

// Access refused, or the file is busy: the Windows codes 5 and 32 map here.
bool is_denied_or_busy(int code) {
  return code == EACCES || code == EPERM || code == EBUSY || code == ETXTBSY;
}

FileFailure failure_of(int code) {
  return FileFailure{std::generic_category().message(code), is_denied_or_busy(code)};
}

FileFailure failure_of(const std::error_code& ec) {
  return FileFailure{ec.message(), is_denied_or_busy(ec.value())};
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a late write error (reported by close) is not lost.
  int close_now() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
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

  FileResult<void> write_file(const std::filesystem::path& path, std::string_view bytes) override {
    // A new file is private to the user (it may hold a key); an existing one keeps its mode.
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) return std::unexpected(failure_of(errno));
    Descriptor file(fd);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        return std::unexpected(failure_of(errno));
      }
      done += static_cast<std::size_t>(put);
    }
    if (file.close_now() != 0) return std::unexpected(failure_of(errno));
    return {};
  }

  FileResult<void> create_directories(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return std::unexpected(failure_of(ec));
    return {};
  }

  FileResult<void> copy_file(const std::filesystem::path& from,
                             const std::filesystem::path& to) override {
    std::error_code ec;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) return std::unexpected(failure_of(ec));
    return {};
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
};

}  // namespace

FileSystem& system_file_system() {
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
