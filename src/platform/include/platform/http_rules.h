#pragma once
// What every HTTP client of the program does the same way, whatever library carries the bytes:
// the roots it trusts, which headers may be sent, which redirects are followed and how, which
// proxy the standard variables name, and the texts of the failures it reports itself.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brand/brand_profile.h"
#include "platform/url_parts.h"

namespace qv::net {

// The certificates the client trusts for this deployment, as one PEM text.
std::string trusted_roots_pem(const DeploymentValues& deployment);

// True when the text can travel as a header value unchanged: no control character other than a
// horizontal tab (so no line break and no NUL).
bool is_header_value_safe(std::string_view value);
// True for a non-empty HTTP token.
bool is_header_name_safe(std::string_view name);
// Headers that carry credentials: they travel to the origin they were given for, never further.
bool is_credential_header(std::string_view name);

// The client's text for a reply status treated as a failure, e.g. "HTTP 404".
std::string status_failure_text(std::uint16_t status);
std::string timeout_failure_text(std::chrono::milliseconds timeout);
std::string too_large_failure_text();
std::string header_refused_text(std::string_view name);
inline constexpr std::string_view kBodyNotReadText = "body not read";

// Redirects: only these statuses with a Location are followed, at most this many in a row.
inline constexpr int kMaxRedirects = 10;
bool is_followed_redirect(int status);
std::string too_many_redirects_text();

struct RedirectStep {
  std::string url;
  std::string method;
  bool keep_body = false;         // false: the next request is sent without a body
  bool keep_credentials = false;  // false: credential headers are left out from here on
};

// The request that follows a redirect reply to `method` at `from`, or the client's text for why
// it is not followed (an address that is not https, or no address at all).
std::expected<RedirectStep, std::string> next_after_redirect(const UrlParts& from,
                                                             std::string_view method, int status,
                                                             std::string_view location);

// Only https addresses are requested, first or after a redirect.
std::expected<UrlParts, std::string> parse_request_url(std::string_view url);

// The names a server certificate is issued for: its subject alternative names (IP addresses as
// their 4 or 16 raw bytes) and its subject's common name.
struct CertificateNames {
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_addresses;
  std::string common_name;
};

// True when the certificate names the host: an IP address only by an equal IP entry; a name by
// an equal DNS entry or a wildcard for its first label ("*.example.com"), or by the common name
// when the certificate lists no DNS entry. Case does not matter.
bool certificate_names_host(const CertificateNames& names, std::string_view host);

// The raw bytes of an IPv4 (4) or IPv6 (16, brackets allowed) address; nullopt for a name.
std::optional<std::string> ip_address_bytes(std::string_view host);

struct ProxySetting {
  std::string scheme;  // "http" when the variable names none
  std::string host;
  std::uint16_t port = 0;
  std::string userinfo;
};

using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view)>;

// The proxy the standard variables name for this https address (https_proxy, HTTPS_PROXY,
// all_proxy, ALL_PROXY in that order; no_proxy or NO_PROXY lists hosts reached directly), nullopt
// for a direct connection, or the client's text when the variable does not hold an address.
std::expected<std::optional<ProxySetting>, std::string> proxy_for(const UrlParts& target,
                                                                  const EnvironmentLookup& env);

}  // namespace qv::net
