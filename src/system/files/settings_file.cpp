/*
 * Reads settings files as checked UTF-8 text or JSON objects, and saves them with a backup. A save
 * copies the old file first and writes only if that worked, so a failed backup leaves the file
 * untouched. The caller's undo, when given, runs after either step fails.
 */
#include "system/files/settings_file.h"

#include "core/utf8.h"
#include "system/files/backup.h"

namespace qv {

Result<std::optional<std::string>> read_optional_text(const std::filesystem::path& path,
                                                      platform::FileSystem& fs) {
  auto content = fs.read_file(path);
  if (!content)
    return std::unexpected(SetupError::io(platform::display_path(path), content.error().text));
  // Text in another encoding (UTF-16 with its byte-order mark...) is a file the user can fix,
  // like any other that does not parse.
  if (*content && !utf8::is_valid(**content)) {
    return fail(ErrorKind::invalid_existing, platform::display_path(path));
  }
  // An empty optional passes through as success, so callers can tell an absent file from one that
  // failed to read.
  return std::move(*content);
}

Result<Json> parse_settings_object(const std::optional<std::string>& text,
                                   const std::filesystem::path& path) {
  // An absent file counts as an empty object, so a first save can build on it.
  if (!text) return Json::object();
  auto object = parse_json_object(*text);
  if (!object) return fail(ErrorKind::invalid_existing, platform::display_path(path));
  return std::move(*object);
}

Status write_settings_file(const std::filesystem::path& path, std::string_view text,
                           platform::FileSystem& fs, platform::FileAccess access) {
  const auto parent = path.parent_path();
  // A bare file name has no parent, and then there is no folder to create.
  if (!parent.empty()) {
    auto created = fs.create_directories(parent);
    if (!created)
      return std::unexpected(SetupError::io(platform::display_path(parent), created.error().text));
  }
  auto written = fs.write_file(path, text, access);
  if (!written)
    return std::unexpected(SetupError::io(platform::display_path(path), written.error().text));
  return {};
}

Result<Json> load_settings_object(const std::filesystem::path& path, platform::FileSystem& fs) {
  auto text = read_optional_text(path, fs);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_settings_object(*text, path);
}

Result<std::optional<std::filesystem::path>> save_settings_object(
    const std::filesystem::path& path, const Json& object, platform::FileSystem& fs,
    platform::FileAccess access, const std::function<Status()>& undo) {
  return save_settings_text(path, render_settings_json(object), fs, access, undo);
}

Result<std::optional<std::filesystem::path>> save_settings_text(
    const std::filesystem::path& path, std::string_view text, platform::FileSystem& fs,
    platform::FileAccess access, const std::function<Status()>& undo) {
  auto backup = backup_file(path, fs, access);
  if (!backup) {
    if (undo) {
      // The undo's own result is ignored, so the caller gets the backup's error.
      [[maybe_unused]] const auto undone = undo();
    }
    return backup;
  }
  auto written = write_settings_file(path, text, fs, access);
  if (!written) {
    // If the undo fails and a backup was made, that backup is deleted and the undo is tried once
    // more. If the undo succeeds, or none was given, the backup stays.
    if (undo && !undo() && *backup) {
      [[maybe_unused]] const auto removed = fs.remove_entry(**backup);
      [[maybe_unused]] const auto undone = undo();
    }
    return std::unexpected(std::move(written.error()));
  }
  return backup;
}

}  // namespace qv
