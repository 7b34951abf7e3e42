/*
 * Makes stamped copies beside a file and finds them again. Writing and listing share one name
 * format: the file's name, a mark, a 15-character stamp and, from the second copy within a second
 * on, a dash and a counter. copy_beside builds such names and parse_copy_name takes them apart, so
 * a change to one needs the same change in the other. The backup functions apply this pair with
 * the mark ".bak-".
 */
#include "system/files/backup.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "system/files/file_timestamp.h"

namespace qv {
namespace {

constexpr std::string_view kBackupMark = ".bak-";
// Past this many backups in one second something else is wrong; the copy fails rather than loop.
constexpr int kMaxCounter = 1000;

// Empty text is refused, so a name that ends in a bare dash does not pass as having a counter.
bool all_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

struct BackupName {
  std::string stamp;  // YYYYMMDD-HHMMSS, which sorts as the time does
  // 1 stands for a name without a counter; the first written counter is 2.
  int counter = 1;
};

// The stamp and counter of `name` when it is a copy of `file_name` made with `mark`.
std::optional<BackupName> parse_copy_name(std::string_view name, std::string_view file_name,
                                          std::string_view mark) {
  // For the file "a.json", the name "a.json.bak-20260314-093005-2" loses the file name, then the
  // mark, then the stamp; the "-2" left over gives counter 2.
  if (!name.starts_with(file_name)) return std::nullopt;
  name.remove_prefix(file_name.size());
  if (!name.starts_with(mark)) return std::nullopt;
  name.remove_prefix(mark.size());
  constexpr std::size_t kStamp = 15;
  if (name.size() < kStamp || !all_digits(name.substr(0, 8)) || name[8] != '-' ||
      !all_digits(name.substr(9, 6))) {
    return std::nullopt;
  }
  BackupName parsed{std::string(name.substr(0, kStamp)), 1};
  name.remove_prefix(kStamp);
  if (name.empty()) return parsed;
  // The size includes the dash, so at most five digits remain. That keeps std::stoi within range
  // (99999 at most) and still covers the largest counter written, 1000.
  if (name.front() != '-' || !all_digits(name.substr(1)) || name.size() > 6) return std::nullopt;
  parsed.counter = std::stoi(std::string(name.substr(1)));
  return parsed;
}

}  // namespace

std::string backup_suffix(const platform::LocalTime& at) {
  return std::string(kBackupMark) + file_timestamp(at);
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access) {
  return backup_file(path, platform::local_time_now(), fs, access);
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         const platform::LocalTime& at,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access) {
  return copy_beside(path, kBackupMark, at, fs, access);
}

Result<std::optional<std::filesystem::path>> copy_beside(const std::filesystem::path& path,
                                                         std::string_view mark,
                                                         const platform::LocalTime& at,
                                                         platform::FileSystem& fs,
                                                         platform::FileAccess access) {
  auto kind = fs.entry_kind(path, /*follow_links=*/true);
  if (!kind)
    return std::unexpected(SetupError::io(platform::display_path(path), kind.error().text));
  if (*kind != platform::EntryKind::regular_file) return std::optional<std::filesystem::path>();
  auto base = path;
  base += std::string(mark) + file_timestamp(at);
  std::string last_failure;
  // The plain name is tried first, then "-2", "-3" and so on. With ".bak-20260314-093005" already
  // there, the next copy in that second ends in "093005-2", and the earlier one is kept.
  for (int counter = 1; counter <= kMaxCounter; ++counter) {
    auto target = base;
    if (counter > 1) target += std::string("-").append(std::to_string(counter));
    auto copied = fs.copy_to_new_file(path, target, access);
    if (copied) return std::optional<std::filesystem::path>(std::move(target));
    // Only a taken name moves on to the next counter; any other failure would likely recur, so it
    // ends the loop at once.
    if (!copied.error().exists) {
      return std::unexpected(SetupError::io(platform::display_path(path), copied.error().text));
    }
    last_failure = copied.error().text;
  }
  return std::unexpected(SetupError::io(platform::display_path(path), last_failure));
}

Result<std::vector<std::filesystem::path>> list_backups(const std::filesystem::path& path,
                                                        platform::FileSystem& fs) {
  return list_copies_beside(path, kBackupMark, fs);
}

Result<std::vector<std::filesystem::path>> list_copies_beside(const std::filesystem::path& path,
                                                              std::string_view mark,
                                                              platform::FileSystem& fs) {
  const auto folder = path.parent_path();
  auto names = fs.list_folder(folder);
  if (!names)
    return std::unexpected(SetupError::io(platform::display_path(folder), names.error().text));
  // Names as UTF-8 text, whatever the platform's own encoding.
  const std::string file_name = platform::display_path(path.filename());
  std::vector<std::pair<BackupName, std::filesystem::path>> found;
  for (const auto& name : *names) {
    if (auto parsed = parse_copy_name(platform::display_path(name), file_name, mark)) {
      found.emplace_back(std::move(*parsed), folder / name);
    }
  }
  // Newest first. Stamps have a fixed width, so comparing them as text follows time; counters are
  // compared as numbers, because as text "10" would come before "2".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    if (a.first.stamp != b.first.stamp) return a.first.stamp > b.first.stamp;
    return a.first.counter > b.first.counter;
  });
  std::vector<std::filesystem::path> copies;
  for (auto& [parsed, copy] : found) copies.push_back(std::move(copy));
  return copies;
}

std::vector<std::string> backup_display_paths(const std::optional<std::filesystem::path>& backup) {
  if (!backup) return {};
  return {platform::display_path(*backup)};
}

}  // namespace qv
