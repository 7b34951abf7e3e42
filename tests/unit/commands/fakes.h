/*
 * Provides a tool whose answers are public fields that a test sets before the call, with
 * successful defaults so that a test only scripts what it cares about. Queries hand back their
 * field directly. Configuring and unconfiguring instead go through the base class's hooks, which
 * supply an edit that fills in the change's report from the scripted result. What the code under
 * test passed in is kept in optional fields, where an empty one means the call was never made.
 */
#pragma once
// A small stand-in for the command tests: a scriptable target.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "system/files/tool_files_change.h"
#include "system/files/user_dirs.h"
#include "targets/tool_target.h"

namespace qv::testing_support {

// Answers what the test put in; records the key it was configured with.
class FakeTarget final : public ToolTarget {
 public:
  explicit FakeTarget(TargetId id) : id_(id) {}

  TargetId id() const override { return id_; }
  Result<InstallState> installation_state() override { return install_state; }
  Result<GatewayState> gateway_state() override { return gateway; }
  Result<KeyState> key_state() override { return keys; }
  Result<UninstallReport> uninstall(ProgressSink&) override { return uninstall_result; }
  Result<OpenReport> open() override { return open_result; }
  bool opens_in_folder() const override { return works_in_folder; }
  // The folder is recorded even when open_result is a failure, so a test can check both.
  Result<OpenReport> open_in(const std::filesystem::path& folder) override {
    opened_in = folder;
    return open_result;
  }
  bool running() override { return runs; }
  // Progress goes out before the scripted result is returned, so a failing install still leaves
  // one installing event.
  Result<InstallReport> install(ProgressSink& progress) override {
    progress.emit(id_, ProgressStep::installing, NativeText(TextCode::progress_installing));
    return install_result;
  }

  Result<InstallState> install_state = InstallState::installed;
  Result<GatewayState> gateway = GatewayState::none;
  Result<KeyState> keys = KeyState{};
  Result<ConfigureReport> unconfigure_result = ConfigureReport{};
  Result<UninstallReport> uninstall_result = UninstallReport{};
  Result<OpenReport> open_result = OpenReport{};
  Result<InstallReport> install_result = InstallReport{};
  Result<ConfigureReport> configure_result = ConfigureReport{};
  std::optional<std::string> configured_with;
  bool works_in_folder = false;
  std::optional<std::filesystem::path> opened_in;
  bool runs = false;
  std::function<void()> on_change;   // runs inside configure and unconfigure
  std::vector<NativeText> key_kept;  // what key_kept_elsewhere answers
  std::optional<std::string> asked_about_key;
  std::vector<std::filesystem::path> leftover_paths(const UserDirs&) const override { return {}; }
  std::vector<NativeText> key_kept_elsewhere(const std::string& key) override {
    asked_about_key = key;
    return key_kept;
  }

 protected:
  // The change runs in folders of its own, never the user's.
  Result<UserDirs> user_dirs() const override {
    return UserDirs{folders_ / "home", folders_ / "local"};
  }
  Result<FilesEdit> prepare_configure(const UserDirs&, const std::string& key,
                                      ProgressSink&) override {
    configured_with = key;
    // The edit captures this and reads configure_result only when it runs, so the target must
    // outlive it. The key, by contrast, is recorded already at preparation.
    return [this](ToolFilesChange& change) { return answer(change, configure_result); };
  }
  Status edit_for_removal(ToolFilesChange& change) override {
    return answer(change, unconfigure_result);
  }

 private:
  // Shared by both directions. The hook runs first, so it fires even when the scripted result is a
  // failure; a failure then returns before the change's report is written.
  Status answer(ToolFilesChange& change, const Result<ConfigureReport>& result) {
    if (on_change) on_change();
    if (!result) return std::unexpected(result.error());
    change.report() = *result;
    return {};
  }

  TargetId id_;
  testing::TempDir folders_;
};

}  // namespace qv::testing_support
