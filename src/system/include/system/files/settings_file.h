#pragma once
// Reading and writing the tools' JSON settings files. Every function takes the file system to
// use; the default is the operating system's.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/formats/ordered_object.h"
#include "system/formats/settings_json.h"

namespace qv {

// The whole file as UTF-8 text, or nullopt when there is no file. A folder in its place or a
// refused read: kind `io` with the path and the reason. Content that is not valid UTF-8 (UTF-16
// included): kind `invalid_existing` whose detail is the displayed path.
Result<std::optional<std::string>> read_optional_text(
    const std::filesystem::path& path, platform::FileSystem& fs = platform::system_file_system());

// The settings object the text holds (nullopt, empty or blank: an empty object). Anything else
// than a JSON object: kind `invalid_existing` whose detail is the displayed path.
Result<Json> parse_settings_object(const std::optional<std::string>& text,
                                   const std::filesystem::path& path);

// Creates the missing parent folders, then replaces the file's content whole (a failure leaves the
// old file as it was). Failure: kind `io` with the folder that could not be created, or the file.
Status write_settings_file(const std::filesystem::path& path, std::string_view text,
                           platform::FileSystem& fs = platform::system_file_system(),
                           platform::FileAccess access = platform::FileAccess::keep);

// read_optional_text, then parse_settings_object.
Result<Json> load_settings_object(const std::filesystem::path& path,
                                  platform::FileSystem& fs = platform::system_file_system());

// Backs up the existing file, then writes the rendered object in its place; returns the backup's
// path (nullopt when there was no file to back up). A failed backup leaves the file untouched; a
// write that fails after the backup leaves the backup beside the file. `access` holds for both.
// When either fails, `undo` (if given) puts back what the caller changed before the save; should
// it fail too, as on a full disk, the backup just made (a copy of the file as it still is) is
// removed to make room and `undo` runs once more. The error returned is the save's own.
Result<std::optional<std::filesystem::path>> save_settings_object(
    const std::filesystem::path& path, const Json& object,
    platform::FileSystem& fs = platform::system_file_system(),
    platform::FileAccess access = platform::FileAccess::keep,
    const std::function<Status()>& undo = {});

// The same for a file written as text.
Result<std::optional<std::filesystem::path>> save_settings_text(
    const std::filesystem::path& path, std::string_view text,
    platform::FileSystem& fs = platform::system_file_system(),
    platform::FileAccess access = platform::FileAccess::keep,
    const std::function<Status()>& undo = {});

}  // namespace qv
