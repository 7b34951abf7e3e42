#pragma once
// The compiled-in brand constants. Every brand word and address comes from here.

#include <string>
#include <string_view>
#include <vector>

#include "brand/app_version.h"
#include "brand/target_id.h"

namespace qv {

// Addresses whose host depends on where the build is deployed (production or local tests).
struct DeploymentValues {
  std::string site_url;     // brand site origin, https, no path
  std::string engine_url;   // engine site origin (serves the Codex document)
  std::string gateway_url;  // inference gateway origin
  std::string signup_url;   // sign-up function address
  std::string claude_install_script_url;
  std::string claude_download_url;
  // The gateway's models as the Claude desktop app names them (Anthropic-form routes such as
  // "claude-sonnet-5-5"), the default first; used when the Claude document names none.
  std::vector<std::string> claude_app_models;
  std::string codex_install_script_url;
  std::string codex_store_url;
  std::string whatsapp_origin;
  std::string support_phone;
  // PEM text whose certificates are trusted in addition to (or, when `ca_replaces_roots`,
  // instead of) the built-in public roots. Empty: the built-in roots alone.
  std::string extra_ca_pem;
  bool ca_replaces_roots = false;

  // The values this executable was built with.
  static DeploymentValues compiled_in();
};

// The names the gateway serves its Claude models under. Opus is the one Claude Code starts with and
// the one a key is tested against.
inline constexpr std::string_view kGatewayOpusModel = "Opus 5.5";
inline constexpr std::string_view kGatewaySonnetModel = "Sonnet 5.5";
inline constexpr std::string_view kGatewayHaikuModel = "Haiku";

// One of the gateway's Claude models: the Anthropic model id Claude Code knows it by behind a
// gateway, and the name the gateway serves it under.
struct ClaudeGatewayModel {
  std::string anthropic_id;
  std::string gateway_name;
};

struct BrandProfile {
  std::string brand_id;
  std::string brand_name;
  std::string app_name;
  std::string site_url;
  std::string tools_page_url;
  std::string claude_config_url;
  std::string codex_config_url;
  std::string install_log_prefix;
  std::string trial_marker;
  std::string gateway_base_url;
  std::string gateway_api_url;
  std::vector<TargetId> enabled_targets;
  // The pairs written as Claude Code's "modelOverrides" when the Claude document gives none.
  std::vector<ClaudeGatewayModel> claude_models;
  DeploymentValues deployment;

  static BrandProfile from(DeploymentValues values);
  // The profile of this build.
  static const BrandProfile& compiled_in();

  bool is_enabled(TargetId id) const;
};

}  // namespace qv
