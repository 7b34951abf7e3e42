#pragma once
// The text that identifies this installer to the sign-up service, e.g.
// "quorvane/0.1.0 (ps1; windows 10.0.22631)". Recomputed for every sign-up client.

#include <cstdint>
#include <optional>
#include <string>

#include "brand/brand_profile.h"
#include "platform/registry.h"

namespace qv {

// The Windows version label from "SOFTWARE\Microsoft\Windows NT\CurrentVersion": major, minor and
// build, with defaults for what cannot be read, then filtered to at most 40 safe characters.
std::string windows_version_label(platform::Registry& registry);

// The build number (CurrentBuildNumber, a text of digits), or nullopt when it cannot be read.
std::optional<std::uint32_t> windows_build_number(platform::Registry& registry);

// Brand id, version, channel and platform: "<brand>/<version> (ps1; windows <label>)".
std::string installer_identity(const BrandProfile& brand, platform::Registry& registry);

}  // namespace qv
