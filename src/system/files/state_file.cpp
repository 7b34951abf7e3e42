#include "system/files/state_file.h"

#include <mutex>
#include <string>

#include "core/diagnostics.h"
#include "platform/local_time.h"
#include "system/files/backup.h"
#include "system/files/notices.h"
#include "system/files/settings_file.h"
#include "system/files/target_lock.h"
#include "system/formats/ordered_object.h"

namespace qv {
namespace {

// Every target keeps its record in the one file and commands for different targets run at the
// same time: each read-change-write of the file is whole, or one target's record would be lost.
// Within the process a mutex keeps workers from polling the lock file against each other.
std::mutex& state_file_lock() {
  static std::mutex lock;
  return lock;
}

void write_line(const std::string& text) {
  write_diagnostic_line(text);
}

}  // namespace

SetupState::SetupState(const UserDirs& dirs, platform::FileSystem& fs,
                       std::chrono::milliseconds lock_wait)
    : path_(own_app_folder(dirs) / "state.json"),
      lock_path_(own_app_folder(dirs) / "state.json.lock"),
      last_good_path_(
          own_app_folder(dirs) /
          platform::path_from_utf8(std::string("state.json") + std::string(kLastGoodStateSuffix))),
      fs_(fs),
      lock_wait_(lock_wait) {}

namespace {

// The object a state text holds, or nullopt. A key given twice is damage too: which of the two
// values was meant cannot be told.
std::optional<Json> parse_state(const std::string& text) {
  return parse_json_object(text, kMaxJsonDepth, DuplicateKeys::refuse);
}

}  // namespace

Result<SetupState::Contents> SetupState::read() const {
  auto text = read_optional_text(path_, fs_);
  if (!text && text.error().kind() != ErrorKind::invalid_existing) {
    return std::unexpected(std::move(text.error()));
  }
  if (text && !*text) return Contents{Json::object(), false, false};
  auto state = text ? parse_state(**text) : std::nullopt;
  if (state) return Contents{std::move(*state), false, false};
  write_line(std::string(kUnreadableStateLine));
  // The copy kept after the last save holds what the damaged file held when we last wrote it.
  if (auto kept = read_optional_text(last_good_path_, fs_); kept && *kept) {
    if (auto good = parse_state(**kept)) return Contents{std::move(*good), true, true};
  }
  return Contents{Json::object(), true, false};
}

Result<SetupState::Contents> SetupState::read_for_change() const {
  auto contents = read();
  if (!contents) return std::unexpected(std::move(contents.error()));
  if (contents->unreadable) {
    if (auto aside = set_aside(); !aside) return std::unexpected(std::move(aside.error()));
  }
  return contents;
}

Status SetupState::set_aside() const {
  auto aside = copy_beside(path_, kUnreadableStateMark, platform::local_time_now(), fs_,
                           platform::FileAccess::user_only);
  if (!aside) return std::unexpected(std::move(aside.error()));
  if (*aside) {
    const std::string shown = platform::display_path(**aside);
    write_line(std::string(kSetAsideStateLine) + shown);
    tell_user(NativeText(TextCode::warning_state_set_aside, {{"path", Json(shown)}}));
  }
  return {};
}

Status SetupState::write(const Json& state) const {
  const std::string text = render_settings_json(state);
  auto written = write_settings_file(path_, text, fs_, platform::FileAccess::user_only);
  if (!written) return written;
  // A copy that did not take would describe an older file: none is better than that.
  if (!write_settings_file(last_good_path_, text, fs_, platform::FileAccess::user_only)) {
    [[maybe_unused]] const auto removed = fs_.remove_entry(last_good_path_);
  }
  return {};
}

Result<std::unique_ptr<platform::FileLock>> SetupState::lock() const {
  return take_lock_file(lock_path_, path_, fs_, lock_wait_);
}

Result<std::optional<Json>> SetupState::read_state_record(TargetId id) const {
  auto lookup = look_up_state_record(id);
  if (!lookup) return std::unexpected(std::move(lookup.error()));
  return std::move(lookup->record);
}

Result<StateRecordLookup> SetupState::look_up_state_record(TargetId id) const {
  return look_up_named_record(to_string(id));
}

Result<StateRecordLookup> SetupState::look_up_named_record(std::string_view key) const {
  const std::scoped_lock whole(state_file_lock());
  auto contents = read();
  if (!contents) return std::unexpected(std::move(contents.error()));
  if (contents->unreadable && !contents->from_last_good)
    return StateRecordLookup{std::nullopt, true};
  const auto found = contents->state.find(key);
  if (found != contents->state.end()) return StateRecordLookup{std::move(*found), false};
  // A file set aside before may have held the record.
  auto aside = list_copies_beside(path_, kUnreadableStateMark, fs_);
  return StateRecordLookup{std::nullopt, aside && !aside->empty()};
}

Status SetupState::put_state_record(TargetId id, Json record) const {
  return put_named_record(to_string(id), std::move(record));
}

Status SetupState::put_named_record(std::string_view key, Json record) const {
  const std::scoped_lock whole(state_file_lock());
  auto held = lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto contents = read_for_change();
  if (!contents) return std::unexpected(std::move(contents.error()));
  put_member(contents->state, std::string(key), std::move(record));
  return write(contents->state);
}

Result<std::optional<Json>> SetupState::read_named_record(std::string_view key) const {
  auto lookup = look_up_named_record(key);
  if (!lookup) return std::unexpected(std::move(lookup.error()));
  return std::move(lookup->record);
}

Status SetupState::remove_state_record(TargetId id) const {
  return remove_named_record(to_string(id));
}

Status SetupState::remove_named_record(std::string_view key) const {
  const std::scoped_lock whole(state_file_lock());
  // Without a file there is no record, and nothing (not even the folder) is created to say so.
  auto kind = fs_.entry_kind(path_, /*follow_links=*/true);
  if (kind && *kind == platform::EntryKind::missing) return {};
  auto held = lock();
  if (!held) return std::unexpected(std::move(held.error()));
  auto contents = read();
  if (!contents) return std::unexpected(std::move(contents.error()));
  // An unreadable file without a good copy holds no record to remove, and stays as it is.
  if (contents->unreadable && !contents->from_last_good) return {};
  if (!contents->state.contains(std::string(key))) return {};
  if (contents->unreadable) {
    if (auto aside = set_aside(); !aside) return std::unexpected(std::move(aside.error()));
  }
  remove_member(contents->state, key);
  return write(contents->state);
}

Status SetupState::restore_state_record(TargetId id, const std::optional<Json>& earlier) const {
  if (earlier) return put_state_record(id, *earlier);
  return remove_state_record(id);
}

}  // namespace qv
