#pragma once
// What removal tells the user when the record of what a configuration replaced could not be read,
// so the user's earlier values had to come from the backups beside the tool's file, or could not.

#include <optional>
#include <string>
#include <string_view>

#include "core/native_text.h"

namespace qv {

// The earlier values came from this backup (as the user sees its path).
NativeText recovered_from_backup_warning(std::string_view backup);

// They could not be found; `removal_backup` is the copy of the file as it was before this removal.
NativeText not_recovered_warning(const std::optional<std::string>& removal_backup);

// A file of ours that the configuration no longer lists could not be deleted.
NativeText entry_not_deleted_warning(std::string_view file, std::string_view reason);

}  // namespace qv
