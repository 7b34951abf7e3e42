/*
 * Applies a group of edits to one tool's files and its state record under the shared lock, so that
 * a failing step can put back what earlier steps changed. Creating, replacing or removing a file
 * and writing the record each push a closure that reverses that edit. A Step is the index of its
 * closure in undo_, so entries are nulled rather than erased until commit(). The lock taken in
 * begin() stays with the object until commit() drops the closures, releases it and hands over the
 * report.
 */
#include "system/files/tool_files_change.h"

#include <utility>

#include "system/files/backup.h"
#include "system/files/own_leftovers.h"
#include "system/files/settings_file.h"

namespace qv {

namespace fs = std::filesystem;

// The lock is taken before the object is built, so the constructor receives one already held and
// has no failure to report.
Result<ToolFilesChange> ToolFilesChange::begin(TargetId target, const UserDirs& dirs,
                                               platform::FileSystem& fs) {
  auto lock = lock_target_files(dirs, fs);
  if (!lock) return std::unexpected(std::move(lock.error()));
  return ToolFilesChange(target, dirs, fs, std::move(*lock));
}

ToolFilesChange::ToolFilesChange(TargetId target, const UserDirs& dirs, platform::FileSystem& fs,
                                 std::unique_ptr<TargetFilesLock> lock)
    : target_(target), dirs_(dirs), fs_(&fs), lock_(std::move(lock)), state_(dirs, fs) {}

void ToolFilesChange::remove_own_temporaries(const fs::path& folder) {
  removed_leftovers(qv::remove_own_temporaries(folder, *fs_));
}

// Collected apart from report_; commit() adds them to it at the end.
void ToolFilesChange::removed_leftovers(const std::vector<std::string>& removed) {
  temporaries_.insert(temporaries_.end(), removed.begin(), removed.end());
}

// The stored record is read once; later calls answer from the kept value, which record() updates.
// A failed read also undoes the earlier steps.
Result<std::optional<Json>> ToolFilesChange::read_record() {
  if (!found_record_) {
    auto found = state_.read_state_record(target_);
    if (!found) return std::unexpected(undone(std::move(found.error())));
    found_record_ = std::move(*found);
  }
  return *found_record_;
}

// An empty `record` removes the stored one. The earlier record is fetched before saving because
// afterwards the store no longer has it.
Result<ToolFilesChange::Step> ToolFilesChange::record(std::optional<Json> record) {
  auto earlier = read_record();
  if (!earlier) return std::unexpected(std::move(earlier.error()));
  Status saved =
      record ? state_.put_state_record(target_, *record) : state_.remove_state_record(target_);
  if (!saved) return std::unexpected(undone(std::move(saved.error())));
  // The kept value follows the write, so a second record() captures this one as its earlier state
  // and the undo steps back through both.
  found_record_ = std::move(record);
  return push_undo([state = state_, target = target_, earlier = std::move(*earlier)] {
    return state.restore_state_record(target, earlier);
  });
}

// Unlike record(), this pushes no undo step, and a failure here leaves the earlier steps applied.
Status ToolFilesChange::forget_record() {
  return state_.remove_state_record(target_);
}

// The undo deletes `path` instead of restoring older content, so this fits only a path where no
// file stood before.
Result<ToolFilesChange::Step> ToolFilesChange::create_file(const fs::path& path,
                                                           std::string_view text,
                                                           platform::FileAccess access) {
  if (auto written = write_settings_file(path, text, *fs_, access); !written) {
    return std::unexpected(undone(std::move(written.error())));
  }
  // The closure captures the file system pointer and a copy of the path, not `this`, so it does
  // not depend on where this object lives.
  return push_undo([files = fs_, path]() -> Status {
    if (auto removed = files->remove_entry(path); !removed) {
      return std::unexpected(SetupError::io(platform::display_path(path), removed.error().text));
    }
    return {};
  });
}

Result<ToolFilesChange::Replaced> ToolFilesChange::replace_file(const fs::path& path,
                                                                const Json& object,
                                                                platform::FileAccess access) {
  // The saver gets undo() as a callback, so the error branch below returns the error without
  // passing it through undone().
  auto backup = save_settings_object(path, object, *fs_, access, [this] { return undo(); });
  if (!backup) return std::unexpected(std::move(backup.error()));
  return replaced(path, *backup, access);
}

Result<ToolFilesChange::Replaced> ToolFilesChange::replace_text(const fs::path& path,
                                                                std::string_view text,
                                                                platform::FileAccess access) {
  auto backup = save_settings_text(path, text, *fs_, access, [this] { return undo(); });
  if (!backup) return std::unexpected(std::move(backup.error()));
  return replaced(path, *backup, access);
}

Result<std::optional<ToolFilesChange::Replaced>> ToolFilesChange::remove_file(
    const fs::path& path) {
  auto backup = backup_file(path, *fs_);
  if (!backup) return std::unexpected(undone(std::move(backup.error())));
  // No backup means there was no file: nothing to remove, report or undo.
  if (!*backup) return std::nullopt;
  if (auto removed = fs_->remove_entry(path); !removed) {
    return std::unexpected(
        undone(SetupError::io(platform::display_path(path), removed.error().text)));
  }
  return replaced(path, *backup, platform::FileAccess::keep);
}

// Runs after the disk has changed: it notes the path and its backup in the report and pushes the
// step that restores them.
ToolFilesChange::Replaced ToolFilesChange::replaced(const fs::path& path,
                                                    const std::optional<fs::path>& backup,
                                                    platform::FileAccess access) {
  report_.changed = true;
  report_.files.push_back(platform::display_path(path));
  const auto shown = backup_display_paths(backup);
  report_.backups.insert(report_.backups.end(), shown.begin(), shown.end());
  const Step step = push_undo([files = fs_, path, backup, access]() -> Status {
    // The backup is the file as it was; without one there was no file.
    auto put_back = backup ? files->copy_file(*backup, path, access) : files->remove_entry(path);
    if (!put_back) {
      return std::unexpected(SetupError::io(platform::display_path(path), put_back.error().text));
    }
    return {};
  });
  return Replaced{step, backup};
}

// Makes an edit survive a later undo(). Nulling the slot keeps the other indexes valid: after
// keep(1), step 2 is still undo_[2]. An index past the end is ignored.
void ToolFilesChange::keep(Step step) {
  if (step < undo_.size()) undo_[step] = nullptr;
}

ConfigureReport ToolFilesChange::commit() && {
  undo_.clear();
  // The closures must be gone before this: once the lock is free another copy may write these
  // files, and a late undo would overwrite its work.
  lock_.reset();
  report_removed_leftovers(report_, temporaries_);
  temporaries_.clear();
  return std::move(report_);
}

ToolFilesChange::Step ToolFilesChange::push_undo(Undo undo) {
  undo_.push_back(std::move(undo));
  return undo_.size() - 1;
}

// Runs newest first, so a path replaced twice, A to B to C, goes back to B and then to A. A
// failing step does not stop the others; its closure stays in the list for a later undo(), while
// finished ones are nulled and do not run twice.
Status ToolFilesChange::undo() {
  Status first;
  for (auto step = undo_.rbegin(); step != undo_.rend(); ++step) {
    if (!*step) continue;
    if (Status done = (*step)(); !done) {
      // `first` tests true while it holds success, so the earliest failure is the one returned.
      if (first) first = std::move(done);
      continue;
    }
    *step = nullptr;
  }
  return first;
}

// The outcome of the undo is dropped so that the caller sees the error that caused it.
SetupError ToolFilesChange::undone(SetupError error) {
  [[maybe_unused]] const auto undone = undo();
  return error;
}

}  // namespace qv
