#include "platform/linux/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/linux/file_failure.h"

namespace qv::platform::linux_files {
namespace {

namespace fs = std::filesystem;

// As many links in a row as the kernel itself follows before giving up.
constexpr int kMaxLinks = 40;

// Writes every byte, retrying interrupted and short writes.
int write_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(put);
  }
  return 0;
}

// Makes the rename itself durable; a folder that cannot be flushed costs durability only.
void flush_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::vector<fs::path> remove_temporaries(const fs::path& folder, std::chrono::seconds min_age) {
  std::vector<fs::path> removed;
  DIR* listing = ::opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return removed;
  const auto now = std::chrono::system_clock::now();
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (!is_temporary_name(name)) continue;
    struct stat info {};
    if (::fstatat(::dirfd(listing), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    const auto modified = std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec);
    if (now - modified < min_age) continue;
    if (::unlinkat(::dirfd(listing), entry->d_name, 0) == 0) removed.push_back(folder / name);
  }
  ::closedir(listing);
  return removed;
}

namespace {

// Gives the finished temporary file its name; with `only_new`, never over an existing entry.
int put_in_place(const std::string& temp, const fs::path& target, bool only_new) {
  if (!only_new) return ::rename(temp.c_str(), target.c_str()) == 0 ? 0 : errno;
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without an exclusive rename: a hard link is exclusive too.
  if (::link(temp.c_str(), target.c_str()) != 0) return errno;
  ::unlink(temp.c_str());
  return 0;
}

}  // namespace

bool is_temporary_name(std::string_view name) {
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kRandom = 6;  // mkostemp's XXXXXX
  if (name.size() < 1 + kMark.size() + kRandom || name.front() != '.') return false;
  if (name.substr(name.size() - kRandom - kMark.size(), kMark.size()) != kMark) return false;
  for (const char c : name.substr(name.size() - kRandom)) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

FileResult<fs::path> follow_links(const fs::path& path) {
  fs::path current = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0) {
      if (errno == ENOENT) return current;
      return std::unexpected(failure_of(errno));
    }
    if (!S_ISLNK(info.st_mode)) return current;
    std::error_code ec;
    const fs::path target = fs::read_symlink(current, ec);
    if (ec) return std::unexpected(failure_of(ec));
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::unexpected(failure_of(ELOOP));
}

FileResult<void> replace_file(const fs::path& path, std::string_view bytes,
                              std::optional<mode_t> mode, bool only_new) {
  auto target = only_new ? FileResult<fs::path>(path) : follow_links(path);
  if (!target) return std::unexpected(target.error());

  struct stat existing {};
  const bool exists =
      (only_new ? ::lstat(target->c_str(), &existing) : ::stat(target->c_str(), &existing)) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(failure_of(errno));
  if (exists && only_new) {
    FileFailure taken = failure_of(EEXIST);
    taken.exists = true;
    return std::unexpected(std::move(taken));
  }
  if (exists) {
    if (S_ISDIR(existing.st_mode)) return std::unexpected(failure_of(EISDIR));
    if (!S_ISREG(existing.st_mode))
      return std::unexpected(FileFailure{"not a regular file", false});
    // Renaming would get past a file the user made read-only; writing in place never did.
    if (::faccessat(AT_FDCWD, target->c_str(), W_OK, AT_EACCESS) != 0) {
      return std::unexpected(failure_of(errno));
    }
  }
  const mode_t final_mode = mode.value_or(exists ? (existing.st_mode & 07777) : 0600);

  // A write still under way (this process's or another copy's) is never this old.
  remove_temporaries(target->parent_path(), kStaleTemporaryAge);
  // Hidden, and named after the file, so a leftover from a killed process is recognisable.
  std::string temp = (target->parent_path() /
                      std::string(".").append(target->filename().string()).append(".tmp-XXXXXX"))
                         .string();
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(failure_of(errno));
  Descriptor file(fd);
  auto fail = [&](int code) -> FileResult<void> {
    if (file.get() >= 0) file.close_now();
    ::unlink(temp.c_str());
    return std::unexpected(failure_of(code));
  };

  if (exists && (existing.st_uid != ::geteuid() || existing.st_gid != ::getegid())) {
    // Only a privileged process can give the file back to its owner; others make it their own,
    // as any editor that saves by renaming does.
    [[maybe_unused]] const int ignored = ::fchown(fd, existing.st_uid, existing.st_gid);
  }
  if (::fchmod(fd, final_mode) != 0) return fail(errno);
  if (const int code = write_all(fd, bytes); code != 0) return fail(code);
  if (::fsync(fd) != 0) return fail(errno);
  if (file.close_now() != 0) return fail(errno);
  if (const int code = put_in_place(temp, *target, only_new); code != 0) {
    auto failed = fail(code);
    if (code == EEXIST) failed.error().exists = true;
    return failed;
  }
  flush_folder(target->parent_path());
  return {};
}

}  // namespace qv::platform::linux_files
