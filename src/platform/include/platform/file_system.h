#pragma once
// The file operations the product needs, so the portable core never touches the operating system
// directly and tests can make any single operation fail. Paths are std::filesystem paths; every
// failure carries the system's own description.

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::platform {

// A temporary file of ours this old was left by a write that never finished: no write takes so
// long, so it is removed by the next write in its folder.
inline constexpr std::chrono::seconds kStaleTemporaryAge{60};

// What is found at a path.
enum class EntryKind { missing, regular_file, directory, link, other };

struct FileFailure {
  std::string text;             // the system's description of the error
  bool denied_or_busy = false;  // access denied, or the file is held by another process
  bool timed_out = false;       // a lock still held by another process when the wait ran out
  bool exists = false;          // a new file was asked for and something already has the name
};

template <typename T>
using FileResult = std::expected<T, FileFailure>;

// Who may read a file the app writes. Where the system has no file modes (Windows), the file
// keeps the security it had, or the folder's, either way.
enum class FileAccess {
  keep,       // an existing file keeps its mode; a new one is readable by the user alone
  user_only,  // readable by the user alone, whatever the mode was (the file holds a key)
};

// Held while alive: a lock across processes, released when destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content, or nullopt when nothing exists at the path. Anything that is not a regular
  // file (after following links) fails at once rather than blocking on a pipe or device.
  virtual FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path) = 0;
  // Replaces the file's content whole: the bytes go to a temporary file in the same folder, are
  // flushed to the disk and renamed over the file, so a failure at any step leaves the old file
  // as it was and no temporary file behind. A link is kept, and the file it points to replaced.
  // Temporary files of ours that a killed process left in that folder (older than
  // kStaleTemporaryAge) are removed first.
  // Anything other than a regular file at the path is refused, and so is a file the user may not
  // write.
  virtual FileResult<void> write_file(const std::filesystem::path& path, std::string_view bytes,
                                      FileAccess access) = 0;
  // Creates the folder and every missing parent. The same on every system: the standard library's.
  virtual FileResult<void> create_directories(const std::filesystem::path& path);
  // Copies a file's content to `to`, replacing whatever file is there the way write_file does: a
  // copy that fails leaves no file, and an earlier file at `to` whole. With FileAccess::keep the
  // copy has the mode of `from`.
  virtual FileResult<void> copy_file(const std::filesystem::path& from,
                                     const std::filesystem::path& to, FileAccess access) = 0;
  // The same, but the copy only ever takes a free name: when anything (even a dangling link) is at
  // `to`, or appears there meanwhile from another process, fails with `exists` and leaves it be.
  virtual FileResult<void> copy_to_new_file(const std::filesystem::path& from,
                                            const std::filesystem::path& to, FileAccess access) = 0;
  // The names of the entries in a folder, in no particular order; none when it does not exist.
  virtual FileResult<std::vector<std::filesystem::path>> list_folder(
      const std::filesystem::path& folder) = 0;
  // With follow_links a link describes its target (and a dangling link is missing); without, a
  // link is reported as `link`.
  virtual FileResult<EntryKind> entry_kind(const std::filesystem::path& path,
                                           bool follow_links) = 0;
  // Deletes one entry: a file, a link of any kind (never its target) or an empty folder.
  virtual FileResult<void> remove_entry(const std::filesystem::path& path) = 0;
  // Deletes a folder with everything inside it; links inside are removed, never followed.
  virtual FileResult<void> remove_tree(const std::filesystem::path& path) = 0;
  // Takes the exclusive lock on the lock file at `path` (created when missing, never removed),
  // shared with every process that locks the same file; waits up to `wait` for another holder to
  // let go. Failure (`timed_out` when the wait ran out): nothing is held.
  virtual FileResult<std::unique_ptr<FileLock>> lock_file(const std::filesystem::path& path,
                                                          std::chrono::milliseconds wait) = 0;
  // When the entry itself (a link is not followed) was last written: the time the system keeps,
  // whatever a name says.
  virtual FileResult<std::filesystem::file_time_type> modified_time(
      const std::filesystem::path& path);
  // Removes every temporary file of ours in the folder, whatever its age: only for a caller that
  // holds the lock under which every write in that folder is made, so none is under way. Answers
  // the paths removed. Best effort: one that cannot be removed is left.
  virtual std::vector<std::filesystem::path> remove_own_temporaries(
      const std::filesystem::path& folder);
};

// The file system every command uses: the operating system's, or the one a ScopedFileSystem
// installed.
FileSystem& system_file_system();

// The operating system's file system itself.
FileSystem& native_file_system();

// Test seam: while alive, system_file_system() answers `files`.
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& files);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* previous_;
};

// The path as the platform shows it to the user (UTF-8).
std::string display_path(const std::filesystem::path& path);

// A path from UTF-8 text, whatever the platform's native encoding.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace qv::platform
