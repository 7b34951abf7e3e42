#pragma once
// OpenAI's Codex command-line tool: given a profile file of its own that selects a provider
// pointing at the gateway, with the key in the user variable the provider names. The user's
// config.toml and Codex login are left alone. Installed through the official script, upgraded
// when too old for profile files, removed as the official install or an npm package, and opened
// in a terminal.

#include <functional>
#include <memory>
#include <string_view>

#include "brand/brand_profile.h"
#include "net/remote_config.h"
#include "platform/registry.h"
#include "system/processes/process_runner.h"
#include "targets/tool_target.h"

namespace qv {

inline constexpr std::string_view kCodexCommand = "codex";
inline constexpr std::string_view kCodexNpmPackage = "@openai/codex";

class CodexCliTarget final : public ToolTarget {
 public:
  // Where configure gets the provider, address and model (the network by default).
  using RemoteConfigSource = std::function<CodexRemoteConfig()>;

  explicit CodexCliTarget(BrandProfile brand);
  CodexCliTarget(BrandProfile brand, RemoteConfigSource remote_config, platform::Registry& registry,
                 ProcessTiming timing);

  TargetId id() const override { return TargetId::codex_cli; }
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

std::unique_ptr<ToolTarget> make_codex_cli_target(const BrandProfile& brand);

}  // namespace qv
