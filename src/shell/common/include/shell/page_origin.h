#pragma once
// The https origin the WebView2 window serves the page from. It is the app's own: `.invalid` is
// reserved (RFC 2606, RFC 6761) and never resolves, so no real site can ever share it, and every
// request to it is answered from the files compiled into the executable.

#include <string>
#include <string_view>

namespace qv {

inline constexpr std::string_view kAppOrigin = "https://quorvane-setup.invalid";
inline constexpr std::string_view kAppFirstPage = "https://quorvane-setup.invalid/index.html";
// The web-resource filter for everything under the origin.
inline constexpr std::string_view kAppOriginFilter = "https://quorvane-setup.invalid/*";

// True for an address under the app origin, as the web view reports it (normalised: lower-case
// scheme and host, no default port). Look-alikes (another scheme, a longer host, user
// information) are foreign.
bool is_app_address(std::string_view address);

// The path, query included, of an app address ("/assets/app.js?v=1"); empty for a foreign one.
std::string_view app_address_path(std::string_view address);

// The headers of a page response with this media type, one "Name: value" per line (CRLF), the
// content security policy included.
std::string page_response_headers(std::string_view mime_type);

}  // namespace qv
