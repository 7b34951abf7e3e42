#pragma once
// The current user's saved Path (the "Path" value of the registry's per-user "Environment" key):
// the folders every program started from now on searches for commands. A tool whose installer
// leaves its folder off it is put on it here, one entry appended, and taken off again later.

#include <string>
#include <string_view>

#include "core/setup_error.h"
#include "platform/registry.h"

namespace qv {

// Whether `folder` is an entry of the saved Path, the user's or the machine's. Entries compare as
// Windows resolves them: %VARIABLES% expanded from this process's environment, surrounding
// quotes, trailing separators and letter case aside. A machine Path that cannot be read counts as
// holding nothing; a user Path that is not text is a `registry` failure.
Result<bool> on_saved_path(platform::Registry& registry, std::string_view folder);

// Appends `folder` to the user's Path unless either saved Path holds it already (false). The
// value keeps its type (REG_SZ or REG_EXPAND_SZ), its entries and their order; a missing value is
// created as REG_EXPAND_SZ, as Windows creates it. Running programs are told. True when added.
Result<bool> add_to_user_path(platform::Registry& registry, std::string_view folder);

// Takes every entry equal to `folder` (as compared above) out of the user's Path, keeping the
// other entries, their order and the value's type; a value left empty is deleted. Running
// programs are told when something changed. True when an entry was taken out.
Result<bool> remove_from_user_path(platform::Registry& registry, std::string_view folder);

// The entry text as compared: variables expanded, quotes and trailing separators dropped, ASCII
// letters in lower case.
std::string comparable_path_entry(std::string_view entry);

}  // namespace qv
