#pragma once
// A change a running desktop app has not read yet: it reads its configuration when it starts, so
// a configuration or removal made while it runs waits for its restart. Kept in the state file
// until the app is restarted from here or is found not running (its next start reads the change).

#include "brand/target_id.h"
#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/files/user_dirs.h"

namespace qv {

// The key of the record in the state file: the ids of the targets whose change waits.
inline constexpr std::string_view kRestartPendingRecord = "restart_pending";

// Whether a change of the target waits for a restart. An unreadable record reads as none.
Result<bool> restart_pending(TargetId id, const UserDirs& dirs, platform::FileSystem& fs);

// Records that the target's change waits (true) or no longer does (false); writes only when that
// changes what the record says.
Status set_restart_pending(TargetId id, bool pending, const UserDirs& dirs,
                           platform::FileSystem& fs);

}  // namespace qv
