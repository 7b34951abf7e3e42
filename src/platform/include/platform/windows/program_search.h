#pragma once
// Which file a child's program is. CreateProcessW's own search looks in the executable's folder
// and the current folder before the system's: users start the app from Downloads, where a
// planted powershell.exe would run with their rights. So the system's programs are started by
// their full path, and every other bare name is found in the folders PATH names (absolute ones
// only), never beside the executable or in the current folder.

#include <expected>
#include <filesystem>
#include <string_view>

#include "platform/process.h"

namespace qv::platform::windows {

// `program` with a folder part is taken as given; otherwise the file it names. A name without
// an extension gets ".exe", as CreateProcessW's search gives it.
std::expected<std::filesystem::path, OsError> program_to_start(std::string_view program);

}  // namespace qv::platform::windows
