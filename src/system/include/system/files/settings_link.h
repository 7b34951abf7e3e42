#pragma once
// A settings file that is a link (dotfile managers keep the real file elsewhere): writing it
// replaces the file the link leads to, which the user must hear about, by both names.

#include <filesystem>
#include <optional>

#include "core/native_text.h"
#include "platform/file_system.h"

namespace qv {

// The warning naming the link and the file it leads to, when `path` is a link; else nothing.
std::optional<NativeText> written_through_link_warning(
    const std::filesystem::path& path, platform::FileSystem& fs = platform::system_file_system());

}  // namespace qv
