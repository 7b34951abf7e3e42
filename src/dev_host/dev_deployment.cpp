#include "dev_host/dev_deployment.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace qv::dev {
namespace {

void override_from(const char* variable, std::string& value) {
  const char* given = std::getenv(variable);
  if (given != nullptr && *given != '\0') value = given;
}

}  // namespace

std::expected<DeploymentValues, std::string> deployment_from_environment() {
  DeploymentValues values = DeploymentValues::compiled_in();
  override_from("QV_DEV_SITE_URL", values.site_url);
  override_from("QV_DEV_ENGINE_URL", values.engine_url);
  override_from("QV_DEV_GATEWAY_URL", values.gateway_url);
  override_from("QV_DEV_SIGNUP_URL", values.signup_url);
  const char* ca_file = std::getenv("QV_DEV_CA_FILE");
  if (ca_file != nullptr && *ca_file != '\0') {
    std::ifstream in(ca_file, std::ios::binary);
    if (!in) return std::unexpected(std::string("QV_DEV_CA_FILE: cannot read ") + ca_file);
    std::ostringstream text;
    text << in.rdbuf();
    values.extra_ca_pem = text.str();
    values.ca_replaces_roots = true;
  }
  return values;
}

}  // namespace qv::dev
