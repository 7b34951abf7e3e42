#include "dev_host/dev_page_deployment.h"

#include "core/json.h"

namespace qv::dev {
namespace {

// "https://host:port/path" → "host", as the build derives it for the compiled-in module.
std::string host_of(const std::string& address) {
  const auto scheme_end = address.find("://");
  const auto start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
  const auto end = address.find_first_of("/:", start);
  return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

std::string page_deployment_script(const DeploymentValues& values) {
  // JSON text is a valid script expression, and its string escaping keeps any value a value.
  const Json members = {{"siteOrigin", values.site_url},
                        {"whatsappOrigin", values.whatsapp_origin},
                        {"supportPhone", values.support_phone},
                        {"gatewayHost", host_of(values.gateway_url)}};
  return "// Served by the developer host from the values it runs with.\n"
         "export const deployment = Object.freeze(" +
         members.dump() + ");\n";
}

}  // namespace qv::dev
