/*
 * Keeps the ids of targets that wait for a restart as a JSON array in one named record of the
 * state file. Setting reads the list, changes it and writes it back; querying only looks the id
 * up.
 */
#include "system/files/restart_pending.h"

#include <algorithm>
#include <string>
#include <vector>

#include "system/files/state_file.h"

namespace qv {
namespace {

// An absent record or one that is not an array reads as an empty list. Items that are not strings
// are dropped here, so the next write leaves them out.
std::vector<std::string> pending_ids(const std::optional<Json>& record) {
  std::vector<std::string> ids;
  if (!record || !record->is_array()) return ids;
  for (const auto& item : *record) {
    if (item.is_string()) ids.push_back(item.get<std::string>());
  }
  return ids;
}

bool holds(const std::vector<std::string>& ids, const std::string& id) {
  return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

Result<bool> restart_pending(TargetId id, const UserDirs& dirs, platform::FileSystem& fs) {
  auto record = SetupState(dirs, fs).read_named_record(kRestartPendingRecord);
  if (!record) return std::unexpected(std::move(record.error()));
  return holds(pending_ids(*record), std::string(to_string(id)));
}

Status set_restart_pending(TargetId id, bool pending, const UserDirs& dirs,
                           platform::FileSystem& fs) {
  const SetupState state(dirs, fs);
  auto record = state.read_named_record(kRestartPendingRecord);
  if (!record) return std::unexpected(std::move(record.error()));
  std::vector<std::string> ids = pending_ids(*record);
  const std::string name(to_string(id));
  const bool present = holds(ids, name);
  // When the wish already holds, nothing is written; this also keeps an id from being added twice.
  if (present == pending) return {};
  if (pending) {
    ids.push_back(name);
  } else {
    // Takes out every occurrence, should the stored list hold duplicates.
    std::erase(ids, name);
  }
  // Nothing waits any more: the record goes, and the state file is as it was before.
  if (ids.empty()) return state.remove_named_record(kRestartPendingRecord);
  Json updated = Json::array();
  for (const auto& item : ids) updated.push_back(item);
  return state.put_named_record(kRestartPendingRecord, std::move(updated));
}

}  // namespace qv
