#pragma once
// What removal tells the user when the record of what a configuration replaced could not be read,
// so the user's earlier values had to come from the backups beside the tool's file, or could not.

#include <optional>
#include <string>
#include <string_view>

#include "core/native_text.h"
#include "core/setup_error.h"

namespace qv {

// The earlier values came from this backup (as the user sees its path).
NativeText recovered_from_backup_warning(std::string_view backup);

// They could not be told: `restore_from` is the backup the user may find them in, when there is
// one, else `removal_backup` the copy of the file as it was before this removal.
NativeText not_recovered_warning(const std::optional<std::string>& removal_backup,
                                 const std::optional<std::string>& restore_from = std::nullopt);

// The tool's file was put back, but the record of what the configuration replaced could not be
// dropped after it.
NativeText state_not_updated_warning(const SetupError& error);

// A file of ours that the configuration no longer lists could not be deleted.
NativeText entry_not_deleted_warning(std::string_view file, std::string_view reason);

}  // namespace qv
