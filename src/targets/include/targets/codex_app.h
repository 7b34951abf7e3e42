#pragma once
// OpenAI's Codex desktop app (Microsoft Store package OpenAI.Codex): it has no profile of its
// own, so configuring it adds our provider to the user's .codex/config.toml in place and selects
// it, remembering the model and provider it replaced. Installed from the Store through winget (or
// the Store page), removed as an AppX package or through winget, opened from the Start menu.

#include <functional>
#include <memory>
#include <string_view>

#include "brand/brand_profile.h"
#include "net/remote_config.h"
#include "platform/registry.h"
#include "system/processes/process_runner.h"
#include "targets/tool_target.h"

namespace qv {

inline constexpr std::string_view kCodexAppPackageName = "OpenAI.Codex";
inline constexpr std::string_view kCodexAppIdPattern = "OpenAI.Codex_*!App";
inline constexpr std::string_view kCodexAppStoreId = "9PLM9XGG6VKS";
inline constexpr std::string_view kCodexAppWingetSource = "msstore";
inline constexpr std::string_view kCodexAppInstallLabel = "codex-app";
inline constexpr std::string_view kCodexAppUninstallLabel = "codex-app-uninstall";

// "yes" when a Start menu entry matches the pattern.
std::string start_apps_test_script(std::string_view pattern);
// Starts the first matching Start menu entry through the shell and answers "yes", else "no".
std::string start_apps_open_script(std::string_view pattern);

class CodexAppTarget final : public ToolTarget {
 public:
  // Where configure gets the address and model (the network by default).
  using RemoteConfigSource = std::function<CodexRemoteConfig()>;

  explicit CodexAppTarget(BrandProfile brand);
  CodexAppTarget(BrandProfile brand, RemoteConfigSource remote_config, platform::Registry& registry,
                 ProcessTiming timing);

  TargetId id() const override { return TargetId::codex_app; }
  Result<InstallState> installation_state() override;
  Result<GatewayState> gateway_state() override;
  Result<KeyState> key_state() override;
  Result<UninstallReport> uninstall(ProgressSink& progress) override;
  Result<OpenReport> open() override;
  Result<InstallReport> install(ProgressSink& progress) override;

  std::vector<std::filesystem::path> leftover_paths(const UserDirs& dirs) const override;

 protected:
  Result<FilesEdit> prepare_configure(const UserDirs& dirs, const std::string& key,
                                      ProgressSink& progress) override;
  Status edit_for_removal(ToolFilesChange& change) override;

 private:
  BrandProfile brand_;
  RemoteConfigSource remote_config_;
  platform::Registry& registry_;
  ProcessTiming timing_;
};

std::unique_ptr<ToolTarget> make_codex_app_target(const BrandProfile& brand);

}  // namespace qv
