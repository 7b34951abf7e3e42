#pragma once
// The page's deployment module as the developer host serves it: built from the values the host
// runs with (QV_DEV_* included), so the page's own links point where the native side does.

#include <string>

#include "brand/brand_profile.h"

namespace qv::dev {

// The request path of the module the page imports.
inline constexpr std::string_view kPageDeploymentPath = "/assets/shell/deployment.js";

// An ES module exporting `deployment` with the same members as the compiled-in one.
std::string page_deployment_script(const DeploymentValues& values);

}  // namespace qv::dev
