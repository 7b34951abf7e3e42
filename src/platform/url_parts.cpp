#include "platform/url_parts.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace qv::net {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return out;
}

bool is_blank_or_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7f;
}

// The length of a leading "scheme:" (without the colon), or 0 when the text has none.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return 0;
  std::size_t i = 1;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') break;
    ++i;
  }
  return i < text.size() && text[i] == ':' ? i : 0;
}

std::uint16_t usual_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

bool is_host_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
         byte >= 0x80;
}

// Removes "." and ".." segments from an absolute path.
std::string without_dot_segments(std::string_view path) {
  std::vector<std::string_view> kept;
  std::size_t start = 1;
  bool ends_in_folder = false;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(start, end - start);
    ends_in_folder = false;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      ends_in_folder = true;
    } else if (segment == ".") {
      ends_in_folder = true;
    } else {
      kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  if (ends_in_folder || out.empty()) out += '/';
  return out;
}

std::string strip_fragment(std::string_view text) {
  return std::string(text.substr(0, text.find('#')));
}

}  // namespace

std::optional<UrlParts> parse_url(std::string_view text) {
  if (std::ranges::any_of(text, is_blank_or_control)) return std::nullopt;
  const std::size_t scheme_end = scheme_length(text);
  if (scheme_end == 0 || text.substr(scheme_end, 3) != "://") return std::nullopt;
  UrlParts url;
  url.scheme = lower(text.substr(0, scheme_end));
  const std::string_view rest = text.substr(scheme_end + 3);
  const std::size_t authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  std::string_view authority = rest.substr(0, authority_end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  bool has_port = false;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return std::nullopt;
      port = after.substr(1);
      has_port = true;
    }
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (inside.empty() || !std::ranges::all_of(inside, [](char c) {
          return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
        })) {
      return std::nullopt;
    }
  } else {
    if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      has_port = true;
    }
    if (!std::ranges::all_of(host, is_host_char)) return std::nullopt;
  }
  if (host.empty()) return std::nullopt;
  url.host = lower(host);
  url.port = usual_port(url.scheme);
  if (has_port && !port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) {
      return std::nullopt;
    }
    url.port = static_cast<std::uint16_t>(value);
    url.port_written = true;
  }
  std::string target = strip_fragment(rest.substr(authority_end));
  if (target.empty() || target.starts_with('?')) target = std::string("/").append(target);
  url.target = std::move(target);
  return url;
}

std::string host_of(std::string_view address) {
  const auto url = parse_url(address);
  return url ? url->host : std::string();
}

std::string origin_text(const UrlParts& url) {
  std::string origin = url.scheme + "://" + url.host;
  if (url.port_written) origin.append(":").append(std::to_string(url.port));
  return origin;
}

std::optional<std::string> resolve_reference(const UrlParts& base, std::string_view reference) {
  const std::string ref = strip_fragment(reference);
  std::string absolute;
  if (scheme_length(ref) != 0) {
    absolute = ref;
  } else if (ref.starts_with("//")) {
    absolute = base.scheme + ":" + ref;
  } else {
    const std::string_view base_target = base.target;
    const std::string_view base_path = base_target.substr(0, base_target.find('?'));
    std::string target;
    if (ref.empty()) {
      target = std::string(base_target);
    } else if (ref.starts_with('?')) {
      target = std::string(base_path) + ref;
    } else {
      const std::size_t query = std::min(ref.find('?'), ref.size());
      std::string path = ref.substr(0, query);
      if (!path.starts_with('/')) {
        path = std::string(base_path.substr(0, base_path.rfind('/') + 1)) + path;
      }
      target = without_dot_segments(path) + ref.substr(query);
    }
    absolute = origin_text(base) + target;
  }
  if (!parse_url(absolute)) return std::nullopt;
  return absolute;
}

}  // namespace qv::net
