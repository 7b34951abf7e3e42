#include "app/open_address.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qv {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && lower(text.substr(0, prefix.size())) == prefix;
}

// Blanks, control characters and backslashes let browsers and URL parsers disagree about where
// the host ends; such an address is never opened.
bool has_ambiguous_characters(std::string_view address) {
  return std::ranges::any_of(address,
                             [](unsigned char c) { return c <= 0x20 || c == 0x7f || c == '\\'; });
}

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool valid_host(std::string_view host) {
  return !host.empty() && std::ranges::all_of(host, [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-';
  });
}

}  // namespace

std::optional<WebOrigin> parse_web_origin(std::string_view address) {
  if (has_ambiguous_characters(address)) return std::nullopt;
  const auto separator = address.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  WebOrigin origin;
  origin.scheme = lower(address.substr(0, separator));
  std::uint16_t default_port = 0;
  if (origin.scheme == "https") {
    default_port = 443;
  } else if (origin.scheme == "http") {
    default_port = 80;
  } else {
    return std::nullopt;
  }
  const std::string_view rest = address.substr(separator + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  const auto colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  if (!valid_host(host)) return std::nullopt;
  origin.host = lower(host);
  origin.port = default_port;
  if (colon != std::string_view::npos) {
    const std::string_view digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      auto port = parse_port(digits);
      if (!port) return std::nullopt;
      origin.port = *port;
    }
  }
  return origin;
}

bool is_openable_address(std::string_view address, const BrandProfile& brand) {
  if (has_ambiguous_characters(address)) return false;
  if (starts_with_ignoring_case(address, "ms-settings:")) return true;
  const auto origin = parse_web_origin(address);
  if (!origin) return false;
  const std::array<const std::string*, 3> allowed{&brand.site_url, &brand.deployment.engine_url,
                                                  &brand.deployment.whatsapp_origin};
  return std::ranges::any_of(allowed, [&](const std::string* candidate) {
    return parse_web_origin(*candidate) == origin;
  });
}

}  // namespace qv
