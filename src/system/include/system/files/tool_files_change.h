#pragma once
// One change a target makes to a tool's files and its own state record, under the targets lock:
// every step that changes the disk leaves a way back, so a step that fails puts back what the
// steps before it did (newest first) and the user's files and the record stay as they were. The
// report of what changed is built as the steps go.
//
// A change dropped without commit keeps what its steps did and gives the lock back: what fails
// after the files are written (a variable of the user's environment, say) does not take them out.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brand/target_id.h"
#include "core/json.h"
#include "core/reports.h"
#include "core/setup_error.h"
#include "platform/file_system.h"
#include "system/files/state_file.h"
#include "system/files/target_lock.h"
#include "system/files/user_dirs.h"

namespace qv {

class ToolFilesChange {
 public:
  // Names a step, so that what it did can be kept whatever fails later.
  using Step = std::size_t;

  // What a file replaced: its step, and the backup made of the file as it was (nullopt when there
  // was no file).
  struct Replaced {
    Step step;
    std::optional<std::filesystem::path> backup;
  };

  // Takes the targets lock for a change of `target`'s files in the user's folders. Failure: the
  // lock's own (kind `io`).
  static Result<ToolFilesChange> begin(TargetId target, const UserDirs& dirs,
                                       platform::FileSystem& fs = platform::system_file_system());

  ToolFilesChange(ToolFilesChange&&) = default;
  ToolFilesChange& operator=(ToolFilesChange&&) = delete;
  ToolFilesChange(const ToolFilesChange&) = delete;
  ToolFilesChange& operator=(const ToolFilesChange&) = delete;
  ~ToolFilesChange() = default;

  const UserDirs& dirs() const { return dirs_; }
  const SetupState& state() const { return state_; }
  // The report under construction: the steps add their files and backups; the target adds its
  // warnings and what else it changed.
  ConfigureReport& report() { return report_; }

  // Removes what a killed run of ours left in the folder; reported after the files of the change.
  void remove_own_temporaries(const std::filesystem::path& folder);
  // What a tool's own clean-up of such leftovers removed (display paths), reported with them.
  void removed_leftovers(const std::vector<std::string>& removed);

  // The target's record as the change found it (read once), or nullopt. Failure: undoes the steps
  // before.
  Result<std::optional<Json>> read_record();
  // Saves the target's record (nullopt: none), before the files it describes are touched; undone
  // by putting back the record found before. Failure (reading or saving): undoes the steps before
  // and answers the save's own error.
  Result<Step> record(std::optional<Json> record);
  // Takes the target's record out once its files are put back. Failure is answered and undoes
  // nothing: the files already hold what the user had.
  Status forget_record();

  // Writes a file that did not exist (its folders created first); undone by removing it. Not
  // reported: the caller names it where it belongs. Failure: undoes the steps before.
  Result<Step> create_file(const std::filesystem::path& path, std::string_view text,
                           platform::FileAccess access);
  // Backs the file up and writes the rendered object, or the text, in its place; reported with
  // its backup, and undone by copying the backup back (or removing a file that was new). `access`
  // holds for both. Failure: undoes the steps before, should that fail as on a full disk removes
  // the backup just made and undoes once more, and answers the save's own error.
  Result<Replaced> replace_file(const std::filesystem::path& path, const Json& object,
                                platform::FileAccess access = platform::FileAccess::keep);
  Result<Replaced> replace_text(const std::filesystem::path& path, std::string_view text,
                                platform::FileAccess access = platform::FileAccess::keep);
  // Backs the file up and removes it; reported with its backup. No file: nothing happens and the
  // answer is nullopt. A failed removal (kind `io` naming the file) undoes the steps before.
  Result<std::optional<Replaced>> remove_file(const std::filesystem::path& path);

  // What the step did stays, whatever fails later.
  void keep(Step step);
  // Whether a step changed a file or the record.
  bool wrote() const { return !undo_.empty(); }

  // Everything done stays and the lock goes; the report, with the temporaries removed listed
  // last.
  ConfigureReport commit() &&;

 private:
  using Undo = std::function<Status()>;

  ToolFilesChange(TargetId target, const UserDirs& dirs, platform::FileSystem& fs,
                  std::unique_ptr<TargetFilesLock> lock);

  Step push_undo(Undo undo);
  // Runs the undo steps left, newest first; those that succeed are done with. Answers the first
  // failure, so that a second run retries only what failed.
  Status undo();
  // Undoes, then answers `error` (the first failure is the one to tell).
  SetupError undone(SetupError error);
  // Reports the replaced file and registers its way back.
  Replaced replaced(const std::filesystem::path& path,
                    const std::optional<std::filesystem::path>& backup,
                    platform::FileAccess access);

  TargetId target_;
  UserDirs dirs_;
  platform::FileSystem* fs_;
  std::unique_ptr<TargetFilesLock> lock_;
  SetupState state_;
  std::vector<Undo> undo_;  // by step; an empty one is kept or done
  ConfigureReport report_;
  std::vector<std::string> temporaries_;
  std::optional<std::optional<Json>> found_record_;  // set once read
};

}  // namespace qv
