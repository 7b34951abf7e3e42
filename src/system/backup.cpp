#include "system/backup.h"

#include <charconv>

namespace qv {
namespace {

void append_digits(std::string& out, int value, int width) {
  char buffer[12];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  const auto length = static_cast<int>(result.ptr - buffer);
  if (length < width) out.append(static_cast<std::size_t>(width - length), '0');
  out.append(buffer, result.ptr);
}

}  // namespace

std::string backup_suffix(const platform::LocalTime& at) {
  std::string name = ".bak-";
  append_digits(name, at.year, 4);
  append_digits(name, at.month, 2);
  append_digits(name, at.day, 2);
  name.push_back('-');
  append_digits(name, at.hour, 2);
  append_digits(name, at.minute, 2);
  append_digits(name, at.second, 2);
  return name;
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         platform::FileSystem& fs) {
  return backup_file(path, platform::local_time_now(), fs);
}

Result<std::optional<std::filesystem::path>> backup_file(const std::filesystem::path& path,
                                                         const platform::LocalTime& at,
                                                         platform::FileSystem& fs) {
  auto kind = fs.entry_kind(path, /*follow_links=*/true);
  if (!kind)
    return std::unexpected(SetupError::io(platform::display_path(path), kind.error().text));
  if (*kind != platform::EntryKind::regular_file) return std::optional<std::filesystem::path>();
  auto target = path;
  target += backup_suffix(at);
  auto copied = fs.copy_file(path, target);
  if (!copied)
    return std::unexpected(SetupError::io(platform::display_path(path), copied.error().text));
  return std::optional<std::filesystem::path>(std::move(target));
}

}  // namespace qv
