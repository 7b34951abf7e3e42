#pragma once
// The security headers every response carrying the page's files has, whichever host serves it:
// the content security policy, and no guessing of a media type other than the one declared.

#include <array>
#include <string_view>

#include "app/page_assets.h"

namespace qv {

struct HeaderField {
  std::string_view name;
  std::string_view value;
};

inline constexpr std::array<HeaderField, 2> kPageSecurityHeaders{{
    {"Content-Security-Policy", kPageContentSecurityPolicy},
    {"X-Content-Type-Options", "nosniff"},
}};

}  // namespace qv
