#pragma once
// Absolute addresses taken apart, and references (a redirect's Location) resolved against them.
// Only what the HTTP client and the gateway check need: no percent-decoding, no IDN.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::net {

struct UrlParts {
  std::string scheme;      // lower case
  std::string userinfo;    // as written, without the "@"
  std::string host;        // lower case; an IPv6 address keeps its brackets
  std::uint16_t port = 0;  // the one written, or the scheme's usual port (0 when unknown)
  bool port_written = false;
  std::string target;  // path and query as written ("/" when absent), without the fragment
};

// The parts of "scheme://[userinfo@]host[:port][/path][?query][#fragment]", or nullopt when the
// text is not such an address (no scheme, no host, a bad port, a blank or control character).
std::optional<UrlParts> parse_url(std::string_view text);

// The lower-case host of an absolute address; empty when there is none.
std::string host_of(std::string_view address);

// "scheme://host[:port]" with the port only when one was written.
std::string origin_text(const UrlParts& url);

// The absolute address a reference names when it is met at `base` (absolute, scheme-relative,
// path-absolute, relative or query-only), or nullopt when the result is not a usable address.
std::optional<std::string> resolve_reference(const UrlParts& base, std::string_view reference);

}  // namespace qv::net
