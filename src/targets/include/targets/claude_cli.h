#pragma once
// Anthropic's Claude Code command-line tool: configured through the "env" member of its user
// settings file, installed through the official install script, removed as a native install or
// an npm package, and opened in a terminal.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "brand/brand_profile.h"
#include "targets/tool_target.h"

namespace qv {

struct ClaudeRemoteConfig;

inline constexpr std::string_view kClaudeCommand = "claude";
inline constexpr std::string_view kClaudeNpmPackage = "@anthropic-ai/claude-code";
inline constexpr std::string_view kAnthropicApiKeyVariable = "ANTHROPIC_API_KEY";

class ClaudeCliTarget final : public ToolTarget {
 public:
  // Where configure gets the gateway address and model names; the network by default.
  using RemoteConfigSource = std::function<ClaudeRemoteConfig()>;

  explicit ClaudeCliTarget(BrandProfile brand);
  ClaudeCliTarget(BrandProfile brand, RemoteConfigSource remote_config);

  TargetId id() const override { return TargetId::claude_cli; }
  Result<InstallState> installation_state() override;
  Result<GatewayState> gateway_state() override;
  Result<KeyState> key_state() override;
  Result<UninstallReport> uninstall(ProgressSink& progress) override;
  Result<OpenReport> open() override;
  bool opens_in_folder() const override { return true; }
  Result<OpenReport> open_in(const std::filesystem::path& folder) override;
  Result<InstallReport> install(ProgressSink& progress) override;

  std::vector<std::filesystem::path> leftover_paths(const UserDirs& dirs) const override;

 protected:
  Result<FilesEdit> prepare_configure(const UserDirs& dirs, const std::string& key,
                                      ProgressSink& progress) override;
  Status edit_for_removal(ToolFilesChange& change) override;

 private:
  Result<OpenReport> open_in_folder_or_home(const std::optional<std::filesystem::path>& folder);

  BrandProfile brand_;
  RemoteConfigSource remote_config_;
};

std::unique_ptr<ToolTarget> make_claude_cli_target(const BrandProfile& brand);

}  // namespace qv
