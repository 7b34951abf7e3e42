#pragma once
// Which addresses page script may ask the shell to open in the user's browser: anything under the
// brand site, the engine site or the WhatsApp click-to-chat origin, and Windows Settings pages.
// Native code opens addresses directly and is not subject to this list.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "brand/brand_profile.h"

namespace qv {

// The origin of an http(s) address: scheme and host in lower case, the port made explicit.
struct WebOrigin {
  std::string scheme;
  std::string host;
  std::uint16_t port = 0;
  friend bool operator==(const WebOrigin&, const WebOrigin&) = default;
};

// Nullopt unless `address` is a plain http(s) address: no user information, no blanks, control
// characters or backslashes, a numeric port in range, and nothing but a path, query or fragment
// after the host.
std::optional<WebOrigin> parse_web_origin(std::string_view address);

bool is_openable_address(std::string_view address, const BrandProfile& brand);

}  // namespace qv
