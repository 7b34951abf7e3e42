#include "system/state_file.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "system/ordered_object.h"
#include "system/settings_file.h"

namespace qv {
namespace {

// Every target keeps its record in the one file and commands for different targets run at the
// same time: each read-change-write of the file is whole, or one target's record would be lost.
// Within the process a mutex keeps workers from polling the lock file against each other.
std::mutex& state_file_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SetupState::SetupState(const UserDirs& dirs, platform::FileSystem& fs,
                       std::chrono::milliseconds lock_wait)
    : path_(dirs.local_app_data / "Quorvane Setup" / "state.json"),
      lock_path_(dirs.local_app_data / "Quorvane Setup" / "state.json.lock"),
      fs_(fs),
      lock_wait_(lock_wait) {}

Result<Json> SetupState::read() const {
  auto text = read_optional_text(path_, fs_);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return Json::object();
  auto state = parse_json_object(**text, kMaxJsonDepth);
  if (!state) {
    const std::string line = std::string(kUnreadableStateLine) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Json::object();
  }
  return std::move(*state);
}

Status SetupState::write(const Json& state) const {
  return write_settings_file(path_, render_settings_json(state), fs_,
                             platform::FileAccess::user_only);
}

Result<std::unique_ptr<platform::FileLock>> SetupState::lock() const {
  const auto folder = path_.parent_path();
  if (auto created = fs_.create_directories(folder); !created) {
    return std::unexpected(SetupError::io(platform::display_path(folder), created.error().text));
  }
  auto held = fs_.lock_file(lock_path_, lock_wait_);
  if (held) return std::move(*held);
  if (held.error().timed_out) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(lock_wait_).count();
    return std::unexpected(
        SetupError::io(platform::display_path(path_),
                       "outra cópia do aplicativo está alterando este arquivo e não o liberou em " +
                           std::to_string(seconds) + " s"));
  }
  return std::unexpected(SetupError::io(platform::display_path(lock_path_), held.error().text));
}

Result<std::optional<Json>> SetupState::take_state_record(TargetId id) const {
  const std::scoped_lock whole(state_file_lock());
  auto state = read();
  if (!state) return std::unexpected(std::move(state.error()));
  const auto found = state->find(std::string(to_string(id)));
  if (found == state->end()) return std::optional<Json>();
  return std::optional<Json>(std::move(*found));
}

Status SetupState::put_state_record(TargetId id, Json record) const {
  const std::scoped_lock whole(state_file_lock());
  auto held = lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto state = read();
  if (!state) return std::unexpected(std::move(state.error()));
  put_member(*state, std::string(to_string(id)), std::move(record));
  return write(*state);
}

Status SetupState::remove_state_record(TargetId id) const {
  const std::scoped_lock whole(state_file_lock());
  // Without a file there is no record, and nothing (not even the folder) is created to say so.
  auto kind = fs_.entry_kind(path_, /*follow_links=*/true);
  if (kind && *kind == platform::EntryKind::missing) return {};
  auto held = lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto state = read();
  if (!state) return std::unexpected(std::move(state.error()));
  if (!remove_member(*state, to_string(id))) return {};
  return write(*state);
}

Status SetupState::restore_state_record(TargetId id, const std::optional<Json>& earlier) const {
  if (earlier) return put_state_record(id, *earlier);
  return remove_state_record(id);
}

}  // namespace qv
