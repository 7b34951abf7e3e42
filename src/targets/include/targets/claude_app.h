#pragma once
// Anthropic's Claude desktop app: pointed at the gateway through an entry of its configuration
// library, installed with winget (or the official download page), removed as an AppX package or
// with winget, and opened, closed or restarted through PowerShell.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "brand/brand_profile.h"
#include "net/remote_config.h"
#include "platform/registry.h"
#include "system/processes/process_runner.h"
#include "targets/tool_target.h"

namespace qv {

inline constexpr std::string_view kClaudeAppInstallLabel = "claude-app";
inline constexpr std::string_view kClaudeAppUninstallLabel = "claude-app-uninstall";
inline constexpr std::string_view kClaudeAppCloseLabel = "claude-app-close";
inline constexpr std::string_view kClaudeAppRestartLabel = "claude-app-restart";

class ClaudeAppTarget final : public ToolTarget {
 public:
  // Where configure gets the gateway address (the network by default) and its new entry ids.
  using RemoteConfigSource = std::function<ClaudeRemoteConfig()>;
  using EntryIdSource = std::function<std::string()>;

  explicit ClaudeAppTarget(BrandProfile brand);
  // `registry` gives the Windows build, which decides whether the packaged app reads its own copy
  // of the library.
  ClaudeAppTarget(BrandProfile brand, RemoteConfigSource remote_config, EntryIdSource new_entry_id,
                  ProcessTiming timing, platform::Registry& registry = platform::system_registry());

  TargetId id() const override { return TargetId::claude_app; }
  Result<InstallState> installation_state() override;
  Result<GatewayState> gateway_state() override;
  Result<KeyState> key_state() override;
  Result<UninstallReport> uninstall(ProgressSink& progress) override;
  Result<OpenReport> open() override;
  Result<InstallReport> install(ProgressSink& progress) override;
  Result<std::vector<NativeText>> restart() override;
  Result<std::vector<NativeText>> close() override;
  bool running() override;
  std::vector<NativeText> key_kept_elsewhere(const std::string& key) override;

  std::vector<std::filesystem::path> leftover_paths(const UserDirs& dirs) const override;

 protected:
  Result<FilesEdit> prepare_configure(const UserDirs& dirs, const std::string& key,
                                      ProgressSink& progress) override;
  Status edit_for_removal(ToolFilesChange& change) override;
  // Whether the app runs, asked once the lock is given back: it reads its library only when it
  // starts.
  void after_change(const UserDirs& dirs, ConfigureReport& report) override;

 private:
  BrandProfile brand_;
  RemoteConfigSource remote_config_;
  EntryIdSource new_entry_id_;
  ProcessTiming timing_;
  platform::Registry& registry_;
};

std::unique_ptr<ToolTarget> make_claude_app_target(const BrandProfile& brand);

}  // namespace qv
