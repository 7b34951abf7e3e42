#pragma once
// Anthropic's Claude Code command-line tool: configured through the "env" member of its user
// settings file, installed through the official install script, removed as a native install or
// an npm package, and opened in a terminal.

#include <functional>
#include <memory>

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
  Result<ConfigureReport> unconfigure(ProgressSink& progress) override;
  Result<UninstallReport> uninstall(ProgressSink& progress) override;
  Result<OpenReport> open() override;
  Result<InstallReport> install(ProgressSink& progress) override;
  Result<ConfigureReport> configure(const std::string& key, ProgressSink& progress) override;

 private:
  BrandProfile brand_;
  RemoteConfigSource remote_config_;
};

std::unique_ptr<ToolTarget> make_claude_cli_target(const BrandProfile& brand);

}  // namespace qv
