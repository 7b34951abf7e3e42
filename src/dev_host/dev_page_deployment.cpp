#include "dev_host/dev_page_deployment.h"

#include "core/json.h"
#include "platform/url_parts.h"

namespace qv::dev {

std::string page_deployment_script(const DeploymentValues& values) {
  // JSON text is a valid script expression, and its string escaping keeps any value a value.
  const Json members = {{"siteOrigin", values.site_url},
                        {"whatsappOrigin", values.whatsapp_origin},
                        {"supportPhone", values.support_phone},
                        {"gatewayHost", net::host_of(values.gateway_url)}};
  return "// Served by the developer host from the values it runs with.\n"
         "export const deployment = Object.freeze(" +
         members.dump() + ");\n";
}

}  // namespace qv::dev
