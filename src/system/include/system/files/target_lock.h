#pragma once
// One lock across processes held for each whole change a target makes to the tools' files and the
// state file (configure, unconfigure): two copies of the app, or two commands of one, never
// interleave their read-change-write of a shared file such as the desktop app's library index,
// where the later write would drop what the earlier one listed.

#include <chrono>
#include <filesystem>
#include <memory>

#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/files/user_dirs.h"

namespace qv {

// How long a change waits for another one (of this process or another copy) to finish.
inline constexpr std::chrono::milliseconds kTargetLockWait{15000};

// Held while alive.
class TargetFilesLock {
 public:
  virtual ~TargetFilesLock() = default;
};

// Takes the lock file LOCAL_APP_DATA/Quorvane Setup/targets.lock, its folder created first. Still
// held by another change past the wait: kind `io` naming that lock file and the whole wait.
Result<std::unique_ptr<TargetFilesLock>> lock_target_files(
    const UserDirs& dirs, platform::FileSystem& fs = platform::system_file_system(),
    std::chrono::milliseconds wait = kTargetLockWait);

// The lock file at `lock_path` (its folder created first), for changes of `guarded`. Another
// holder past the wait: kind `io` naming `guarded`; any other failure: kind `io` naming the lock
// file.
Result<std::unique_ptr<platform::FileLock>> take_lock_file(const std::filesystem::path& lock_path,
                                                           const std::filesystem::path& guarded,
                                                           platform::FileSystem& fs,
                                                           std::chrono::milliseconds wait);

}  // namespace qv
