#pragma once
// The operations every managed tool offers the command layer.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "brand/target_id.h"
#include "core/progress.h"
#include "core/reports.h"
#include "core/setup_error.h"

namespace qv {

struct UserDirs;
class ToolFilesChange;

// The public operations are what the command layer calls. Configure and removal are the same for
// every tool (one change of its files under the targets lock, undone when a step fails); each tool
// adds only its own document edits, through the protected steps.
class ToolTarget {
 public:
  virtual ~ToolTarget() = default;

  virtual TargetId id() const = 0;
  virtual Result<InstallState> installation_state() = 0;
  virtual Result<GatewayState> gateway_state() = 0;
  virtual Result<KeyState> key_state() = 0;
  // Takes the gateway's configuration out of the tool's files, putting back what it replaced.
  Result<ConfigureReport> unconfigure(ProgressSink& progress);
  virtual Result<UninstallReport> uninstall(ProgressSink& progress) = 0;
  virtual Result<OpenReport> open() = 0;
  // Whether the tool works in a folder (a command-line tool does, an app does not).
  virtual bool opens_in_folder() const { return false; }
  // Opens the tool in a project folder the caller has checked; a tool that does not work in a
  // folder opens as it always does.
  virtual Result<OpenReport> open_in(const std::filesystem::path& folder) {
    (void)folder;
    return open();
  }
  virtual Result<InstallReport> install(ProgressSink& progress) = 0;
  // Writes the gateway's address, models and `key` into the tool's files.
  Result<ConfigureReport> configure(const std::string& key, ProgressSink& progress);
  // Only the desktop apps can be restarted or closed.
  virtual Result<std::vector<NativeText>> restart() { return fail(ErrorKind::unsupported); }
  virtual Result<std::vector<NativeText>> close() { return fail(ErrorKind::unsupported); }
  // Whether the tool runs now, for the tools that read their configuration only when they start;
  // the others answer false.
  virtual bool running() { return false; }
  // Where the tool still holds `key` outside what removal takes out (an entry of ours the user
  // renamed, say): told to the user after signing out, never changed.
  virtual std::vector<NativeText> key_kept_elsewhere(const std::string&) { return {}; }
  // The fixed places the tool keeps its data, in the order they are reported after uninstall.
  virtual std::vector<std::filesystem::path> leftover_paths(const UserDirs& dirs) const = 0;
  // The display paths of those places that exist (a link counts when its target exists). Never
  // fails: a place that cannot be examined is not listed.
  std::vector<std::string> list_leftovers(const UserDirs& dirs) const;

 protected:
  // A tool's edits of its files, made within the change.
  using FilesEdit = std::function<Status(ToolFilesChange& change)>;

  // The user's folders a change works in.
  virtual Result<UserDirs> user_dirs() const;
  // What configure needs before the files are locked (the gateway's values fetched, an old tool
  // upgraded), answered as the edits to make under the lock. An edit that fails after the
  // change's own steps succeeded (a variable of the user's environment, say) keeps them.
  virtual Result<FilesEdit> prepare_configure(const UserDirs& dirs, const std::string& key,
                                              ProgressSink& progress) = 0;
  // The edits removal makes.
  virtual Status edit_for_removal(ToolFilesChange& change) = 0;
  // Once a change that wrote something is committed and the lock given back: what the report says
  // beyond the files (whether the tool must restart to read them).
  virtual void after_change(const UserDirs& dirs, ConfigureReport& report) {
    (void)dirs;
    (void)report;
  }

 private:
  Result<ConfigureReport> change_files(const UserDirs& dirs, const FilesEdit& edit);
};

}  // namespace qv
