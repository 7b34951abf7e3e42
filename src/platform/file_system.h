#pragma once
// The file operations the product needs, so the portable core never touches the operating system
// directly and tests can make any single operation fail. Paths are std::filesystem paths; every
// failure carries the system's own description.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv::platform {

// What is found at a path.
enum class EntryKind { missing, regular_file, directory, link, other };

struct FileFailure {
  std::string text;             // the system's description of the error
  bool denied_or_busy = false;  // access denied, or the file is held by another process
};

template <typename T>
using FileResult = std::expected<T, FileFailure>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The whole content, or nullopt when nothing exists at the path. Anything that is not a regular
  // file (after following links) fails at once rather than blocking on a pipe or device.
  virtual FileResult<std::optional<std::string>> read_file(const std::filesystem::path& path) = 0;
  // Creates or truncates the file and writes every byte, in place (no temporary file).
  virtual FileResult<void> write_file(const std::filesystem::path& path,
                                      std::string_view bytes) = 0;
  // Creates the folder and every missing parent.
  virtual FileResult<void> create_directories(const std::filesystem::path& path) = 0;
  // Copies a file's content to `to`, replacing whatever file is there.
  virtual FileResult<void> copy_file(const std::filesystem::path& from,
                                     const std::filesystem::path& to) = 0;
  // With follow_links a link describes its target (and a dangling link is missing); without, a
  // link is reported as `link`.
  virtual FileResult<EntryKind> entry_kind(const std::filesystem::path& path,
                                           bool follow_links) = 0;
  // Deletes one entry: a file, a link of any kind (never its target) or an empty folder.
  virtual FileResult<void> remove_entry(const std::filesystem::path& path) = 0;
  // Deletes a folder with everything inside it; links inside are removed, never followed.
  virtual FileResult<void> remove_tree(const std::filesystem::path& path) = 0;
};

// The operating system's file system.
FileSystem& system_file_system();

// The path as the platform shows it to the user (UTF-8).
std::string display_path(const std::filesystem::path& path);

// A path from UTF-8 text, whatever the platform's native encoding.
std::filesystem::path path_from_utf8(std::string_view text);

}  // namespace qv::platform
