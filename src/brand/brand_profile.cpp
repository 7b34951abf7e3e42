#include "brand/brand_profile.h"

#include <algorithm>
#include <string_view>

#include "brand/app_version.h"
#include "brand/deployment.h"
#include "brand/embedded_ca.h"

namespace qv {
namespace {

// The items of a CMake list, in order; empty items are dropped.
std::vector<std::string> split_list(std::string_view list) {
  std::vector<std::string> items;
  while (!list.empty()) {
    const std::size_t end = std::min(list.find(';'), list.size());
    if (end > 0) items.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return items;
}

}  // namespace

DeploymentValues DeploymentValues::compiled_in() {
  DeploymentValues v;
  v.site_url = deployment::kSiteUrl;
  v.engine_url = deployment::kEngineUrl;
  v.gateway_url = deployment::kGatewayUrl;
  v.signup_url = deployment::kSignupUrl;
  v.claude_install_script_url = deployment::kClaudeInstallScriptUrl;
  v.claude_download_url = deployment::kClaudeDownloadUrl;
  v.claude_app_models = split_list(deployment::kClaudeAppModels);
  v.codex_install_script_url = deployment::kCodexInstallScriptUrl;
  v.codex_store_url = deployment::kCodexStoreUrl;
  v.whatsapp_origin = deployment::kWhatsappOrigin;
  v.support_phone = deployment::kSupportPhone;
  if (deployment::kTrustTestAuthority) v.extra_ca_pem = std::string(embedded::kTestAuthorityPem);
  return v;
}

BrandProfile BrandProfile::from(DeploymentValues values) {
  BrandProfile p;
  p.brand_id = "quorvane";
  p.brand_name = "Quorvane";
  p.app_name = kAppName;
  p.site_url = values.site_url;
  p.tools_page_url = values.site_url + "/ferramentas.html";
  p.claude_config_url = values.site_url + "/claude/config.json";
  p.codex_config_url = values.engine_url + "/codex/config.json";
  p.install_log_prefix = "quorvane-install-";
  p.trial_marker = "período de teste gratuito";
  p.gateway_base_url = values.gateway_url;
  p.gateway_api_url = values.gateway_url + "/v1";
  p.enabled_targets = {TargetId::claude_cli, TargetId::claude_app};
  p.deployment = std::move(values);
  return p;
}

const BrandProfile& BrandProfile::compiled_in() {
  static const BrandProfile profile = from(DeploymentValues::compiled_in());
  return profile;
}

bool BrandProfile::is_enabled(TargetId id) const {
  return std::ranges::find(enabled_targets, id) != enabled_targets.end();
}

}  // namespace qv
