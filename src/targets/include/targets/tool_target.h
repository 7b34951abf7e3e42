#pragma once
// The ten operations every managed tool offers the command layer.

#include <filesystem>
#include <string>
#include <vector>

#include "brand/target_id.h"
#include "core/progress.h"
#include "core/reports.h"
#include "core/setup_error.h"

namespace qv {

class ToolTarget {
 public:
  virtual ~ToolTarget() = default;

  virtual TargetId id() const = 0;
  virtual Result<InstallState> installation_state() = 0;
  virtual Result<GatewayState> gateway_state() = 0;
  virtual Result<KeyState> key_state() = 0;
  virtual Result<ConfigureReport> unconfigure(ProgressSink& progress) = 0;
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
  virtual Result<ConfigureReport> configure(const std::string& key, ProgressSink& progress) = 0;
  // Only the desktop apps can be restarted or closed.
  virtual Result<std::vector<NativeText>> restart() { return fail(ErrorKind::unsupported); }
  virtual Result<std::vector<NativeText>> close() { return fail(ErrorKind::unsupported); }
  // Whether the tool runs now, for the tools that read their configuration only when they start;
  // the others answer false.
  virtual bool running() { return false; }
  // Where the tool still holds `key` outside what removal takes out (an entry of ours the user
  // renamed, say): told to the user after signing out, never changed.
  virtual std::vector<NativeText> key_kept_elsewhere(const std::string&) { return {}; }
};

}  // namespace qv
