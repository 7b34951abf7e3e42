#pragma once
// The developer host's deployment values: the compiled-in set, overridden by QV_DEV_* variables.
// The app itself never reads these variables.

#include <expected>
#include <string>

#include "brand/brand_profile.h"

namespace qv::dev {

// Fails with a readable text when QV_DEV_CA_FILE names a file that cannot be read.
std::expected<DeploymentValues, std::string> deployment_from_environment();

}  // namespace qv::dev
