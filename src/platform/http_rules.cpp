#include "platform/http_rules.h"

#include <algorithm>
#include <cctype>

#include "platform/http_client.h"
#include "platform/public_roots.h"

namespace qv::net {
namespace {

bool equals_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_token_char(unsigned char c) {
  return std::isalnum(c) != 0 ||
         std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())) != 0) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0) {
    text.remove_suffix(1);
  }
  return text;
}

// The first of the variables that is set and not empty.
std::optional<std::string> first_set(const EnvironmentLookup& env,
                                     std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) {
    auto value = env(name);
    if (value && !trim(*value).empty()) return std::string(trim(*value));
  }
  return std::nullopt;
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

// A no_proxy list: "*" for every host, otherwise names matched exactly or as a domain suffix.
bool bypasses_proxy(std::string_view host, std::string_view list) {
  host = without_brackets(host);
  while (!list.empty()) {
    const std::size_t comma = std::min(list.find(','), list.size());
    std::string_view entry = trim(list.substr(0, comma));
    list.remove_prefix(std::min(comma + 1, list.size()));
    if (entry == "*") return true;
    entry = without_brackets(entry);
    while (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.empty()) continue;
    if (equals_ci(host, entry)) return true;
    if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
        equals_ci(host.substr(host.size() - entry.size()), entry)) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string trusted_roots_pem(const DeploymentValues& deployment) {
  if (deployment.ca_replaces_roots) return deployment.extra_ca_pem;
  std::string pem(public_roots_pem());
  if (!deployment.extra_ca_pem.empty()) {
    pem += '\n';
    pem += deployment.extra_ca_pem;
  }
  return pem;
}

bool is_header_value_safe(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

bool is_header_name_safe(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

bool is_credential_header(std::string_view name) {
  return equals_ci(name, "Authorization") || equals_ci(name, "Cookie");
}

std::string status_failure_text(std::uint16_t status) {
  return "HTTP " + std::to_string(status);
}

std::string timeout_failure_text(std::chrono::milliseconds timeout) {
  return "Operation timed out after " + std::to_string(timeout.count()) + " milliseconds";
}

std::string too_large_failure_text() {
  return "reply body larger than " + std::to_string(kMaxReplyBodyBytes) + " bytes";
}

// The value itself never appears in the text: it may be the key.
std::string header_refused_text(std::string_view name) {
  return "header " + std::string(name) + " holds characters that cannot be sent";
}

std::optional<std::string> unsafe_header_failure(const HttpRequest& request) {
  for (const HttpHeader& header : request.headers) {
    if (!is_header_name_safe(header.name) || !is_header_value_safe(header.value)) {
      return header_refused_text(header.name);
    }
  }
  return std::nullopt;
}

bool is_followed_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string too_many_redirects_text() {
  return "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed";
}

std::expected<UrlParts, std::string> parse_request_url(std::string_view url) {
  auto parts = parse_url(url);
  if (!parts) return std::unexpected("URL using bad/illegal format or missing URL");
  if (parts->scheme != "https") {
    return std::unexpected("Protocol \"" + parts->scheme + "\" not supported");
  }
  return std::move(*parts);
}

std::expected<RedirectStep, std::string> next_after_redirect(const UrlParts& from,
                                                             std::string_view method, int status,
                                                             std::string_view location) {
  const auto absolute = resolve_reference(from, location);
  if (!absolute) return std::unexpected("URL using bad/illegal format or missing URL");
  auto to = parse_request_url(*absolute);
  if (!to) return std::unexpected(to.error());
  RedirectStep step;
  step.url = *absolute;
  // 303 always, and 301/302 for a POST, continue with a GET (as browsers do); 307 and 308 repeat
  // the request as it was.
  const bool becomes_get =
      method != "GET" && (status == 303 || ((status == 301 || status == 302) && method == "POST"));
  step.method = becomes_get ? "GET" : std::string(method);
  step.keep_body = !becomes_get;
  step.keep_credentials =
      to->scheme == from.scheme && to->host == from.host && to->port == from.port;
  return step;
}

std::optional<std::string> ip_address_bytes(std::string_view host) {
  host = without_brackets(host);
  if (host.empty()) return std::nullopt;
  auto hex_value = [](std::string_view group) -> std::optional<unsigned> {
    if (group.empty() || group.size() > 4) return std::nullopt;
    unsigned value = 0;
    for (const char c : group) {
      if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(c)) != 0
                                                     ? c - '0'
                                                     : std::tolower(c) - 'a' + 10);
    }
    return value;
  };
  if (host.find(':') == std::string_view::npos) {
    std::string bytes;
    std::size_t start = 0;
    for (int part = 0; part < 4; ++part) {
      const std::size_t end = part < 3 ? host.find('.', start) : host.size();
      if (end == std::string_view::npos) return std::nullopt;
      const std::string_view digits = host.substr(start, end - start);
      if (digits.empty() || digits.size() > 3 ||
          !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      const int value = std::stoi(std::string(digits));
      if (value > 255) return std::nullopt;
      bytes.push_back(static_cast<char>(value));
      start = end + 1;
    }
    return bytes;
  }
  // IPv6: groups of up to four hex digits, one "::" at most.
  std::vector<unsigned> head;
  std::vector<unsigned> tail;
  const std::size_t gap = host.find("::");
  auto split = [&](std::string_view text, std::vector<unsigned>& out) {
    if (text.empty()) return true;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = std::min(text.find(':', start), text.size());
      const auto value = hex_value(text.substr(start, end - start));
      if (!value) return false;
      out.push_back(*value);
      if (end == text.size()) return true;
      start = end + 1;
    }
  };
  if (gap == std::string_view::npos) {
    if (!split(host, head) || head.size() != 8) return std::nullopt;
  } else {
    if (host.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    if (!split(host.substr(0, gap), head) || !split(host.substr(gap + 2), tail) ||
        head.size() + tail.size() > 7) {
      return std::nullopt;
    }
    head.resize(8 - tail.size(), 0);
    head.insert(head.end(), tail.begin(), tail.end());
  }
  std::string bytes;
  for (const unsigned group : head) {
    bytes.push_back(static_cast<char>(group >> 8));
    bytes.push_back(static_cast<char>(group & 0xff));
  }
  return bytes;
}

bool certificate_names_host(const CertificateNames& names, std::string_view host) {
  if (const auto address = ip_address_bytes(host)) {
    return std::ranges::find(names.ip_addresses, *address) != names.ip_addresses.end();
  }
  auto matches = [host](std::string_view pattern) {
    if (equals_ci(pattern, host)) return true;
    // A wildcard stands for exactly one whole label, never for the last two.
    if (!pattern.starts_with("*.") || pattern.find('.', 2) == std::string_view::npos) {
      return false;
    }
    const std::size_t dot = host.find('.');
    return dot != std::string_view::npos && dot > 0 &&
           equals_ci(host.substr(dot), pattern.substr(1));
  };
  if (!names.dns_names.empty()) return std::ranges::any_of(names.dns_names, matches);
  return !names.common_name.empty() && matches(names.common_name);
}

std::expected<std::optional<ProxySetting>, std::string> proxy_for(const UrlParts& target,
                                                                  const EnvironmentLookup& env) {
  const auto proxy = first_set(env, {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
  if (!proxy) return std::nullopt;
  if (const auto list = first_set(env, {"no_proxy", "NO_PROXY"});
      list && bypasses_proxy(target.host, *list)) {
    return std::nullopt;
  }
  // A proxy named without a scheme is an http proxy.
  const std::string text = proxy->find("://") == std::string::npos ? "http://" + *proxy : *proxy;
  const auto parts = parse_url(text);
  // The variable's text stays out of the failure: it may hold the proxy's password.
  if (!parts) return std::unexpected("Unsupported proxy syntax");
  ProxySetting setting;
  setting.scheme = parts->scheme;
  setting.host = parts->host;
  setting.port = parts->port_written ? parts->port : 1080;
  setting.userinfo = parts->userinfo;
  return setting;
}

}  // namespace qv::net
