#include "system/state_file.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "system/ordered_object.h"
#include "system/settings_file.h"

namespace qv {
namespace {

// Every target keeps its record in the one file and commands for different targets run at the
// same time: each read-change-write of the file is whole, or one target's record would be lost
// (or a half-written file read as unreadable).
std::mutex& state_file_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

SetupState::SetupState(const UserDirs& dirs, platform::FileSystem& fs)
    : path_(dirs.local_app_data / "Quorvane Setup" / "state.json"), fs_(fs) {}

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
  return write_settings_file(path_, render_settings_json(state), fs_);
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
  auto state = read();
  if (!state) return std::unexpected(std::move(state.error()));
  put_member(*state, std::string(to_string(id)), std::move(record));
  return write(*state);
}

Status SetupState::remove_state_record(TargetId id) const {
  const std::scoped_lock whole(state_file_lock());
  auto state = read();
  if (!state) return std::unexpected(std::move(state.error()));
  if (!remove_member(*state, to_string(id))) return {};
  return write(*state);
}

}  // namespace qv
