#pragma once
// The application's own small state file, LOCAL_APP_DATA/Quorvane Setup/state.json: one JSON
// object whose keys are target ids and whose values are the targets' records (what configuration
// replaced, so that removing the configuration can put it back). No version, no backup.
//
// Two copies of the app may run at once: every change of the file holds the lock file beside it
// (state.json.lock) across processes, and the file is replaced whole, so a reader never sees half
// of it. The file is readable by the user alone: a record can hold the user's own token. A file
// that cannot be read is never overwritten: it is set aside first. After every save the same text
// is kept beside it (state.json.last-good), so a file damaged afterwards costs no record.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "brand/target_id.h"
#include "core/json.h"
#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/files/user_dirs.h"

namespace qv {

// Written to standard error when the file holds something other than a JSON object.
inline constexpr std::string_view kUnreadableStateLine =
    "O registro de valores anteriores está ilegível e foi ignorado";
// Written to standard error, followed by the copy's path, when such a file is set aside before a
// change writes a new one: an unreadable file is never overwritten.
inline constexpr std::string_view kSetAsideStateLine =
    "O registro de valores anteriores está ilegível e foi guardado à parte em ";
// What the copy kept after every save adds to the file's name.
inline constexpr std::string_view kLastGoodStateSuffix = ".last-good";
// What the set-aside copy adds to the file's name, before the local time.
inline constexpr std::string_view kUnreadableStateMark = ".unreadable-";

// A target's record as found, and whether a record may have been lost: the file cannot be read,
// or it could not be once and was set aside (so a missing record says nothing).
struct StateRecordLookup {
  std::optional<Json> record;
  bool lost = false;
};

// How long a change waits for another process that holds the state file's lock.
inline constexpr std::chrono::milliseconds kStateLockWait{5000};

class SetupState {
 public:
  explicit SetupState(const UserDirs& dirs,
                      platform::FileSystem& fs = platform::system_file_system(),
                      std::chrono::milliseconds lock_wait = kStateLockWait);

  const std::filesystem::path& path() const { return path_; }
  const std::filesystem::path& lock_path() const { return lock_path_; }
  const std::filesystem::path& last_good_path() const { return last_good_path_; }

  // The record stored under the target's key, unchanged, or nullopt. Never writes.
  Result<std::optional<Json>> read_state_record(TargetId id) const;
  // The same, telling a record that is absent from one that may be lost. Never writes.
  Result<StateRecordLookup> look_up_state_record(TargetId id) const;
  // Stores the record under the target's key (in place when the key exists, else at the end).
  Status put_state_record(TargetId id, Json record) const;
  // Removes the target's record; without one, the file is neither created nor rewritten. An
  // emptied state stays on disk as "{}".
  Status remove_state_record(TargetId id) const;
  // Puts back what read_state_record answered before a change that is being undone: the record,
  // or no record at all.
  Status restore_state_record(TargetId id, const std::optional<Json>& earlier) const;

  // The same for a record kept under a key of its own rather than a target's: what the app did
  // beyond a target's files (a folder it put on the user's Path, the recent project folders, a
  // restart that waits), under keys no target id takes.
  Result<StateRecordLookup> look_up_named_record(std::string_view key) const;
  Result<std::optional<Json>> read_named_record(std::string_view key) const;
  Status put_named_record(std::string_view key, Json record) const;
  Status remove_named_record(std::string_view key) const;

 private:
  struct Contents {
    Json state;
    bool unreadable = false;
    bool from_last_good = false;  // unreadable, and `state` is the copy kept after the last save
  };
  // Absent or blank: an empty object. Not an object (or not text, or a key given twice): the
  // diagnostic line, then the copy kept after the last save, or else an empty object; either
  // marked unreadable.
  Result<Contents> read() const;
  // As read, for a change: an unreadable file is first copied aside under a name of its own (the
  // line, and a notice for the user, say where), so the write that follows loses nothing. A failed
  // copy: kind `io`.
  Result<Contents> read_for_change() const;
  // Copies the unreadable file aside under a name of its own, saying where (the line, and a
  // notice for the user). A failed copy: kind `io`.
  Status set_aside() const;
  Status write(const Json& state) const;
  // The lock across processes, its folder created first. Another holder past the wait: kind `io`
  // naming the state file.
  Result<std::unique_ptr<platform::FileLock>> lock() const;

  std::filesystem::path path_;
  std::filesystem::path lock_path_;
  std::filesystem::path last_good_path_;
  platform::FileSystem& fs_;
  std::chrono::milliseconds lock_wait_;
};

}  // namespace qv
