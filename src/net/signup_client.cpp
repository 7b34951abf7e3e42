#include "net/signup_client.h"

#include <cctype>

#include "core/json_reader.h"
#include "core/utf8.h"
#include "net/installer_identity.h"
#include "net/remote_config.h"

namespace qv {
namespace {

void encode_into(std::string& out, std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80 && (std::isalnum(byte) != 0 || c == '*' || c == '-' || c == '.' || c == '_')) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    }
  }
}

}  // namespace

std::string form_encode(const FormFields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    if (!body.empty()) body += '&';
    encode_into(body, name);
    body += '=';
    encode_into(body, value);
  }
  return body;
}

std::expected<SignupClient, SignupError> SignupClient::create(const BrandProfile& brand,
                                                              platform::Registry& registry,
                                                              const SignupTiming& timing) {
  std::string identity = installer_identity(brand, registry);
  auto http = net::HttpClient::create(brand.deployment);
  if (!http) return std::unexpected(SignupError::local(SignupErrorCode::network));
  std::string endpoint =
      without_trailing_slashes(utf8::trim_white_space(brand.deployment.signup_url));
  return SignupClient(std::move(*http), std::move(endpoint), std::move(identity), timing);
}

SignupReply SignupClient::post_form(std::string_view action, const FormFields& fields,
                                    net::Millis wait) {
  auto reply = http_.send({.method = "POST",
                           .url = endpoint_ + "/" + std::string(action),
                           .headers = {{"User-Agent", identity_},
                                       {"X-Installer", identity_},
                                       {"Accept", "application/json"},
                                       {"Content-Type", "application/x-www-form-urlencoded"}},
                           .body = form_encode(fields),
                           .timeout = wait + timing_.transport_margin,
                           .body_policy = net::BodyPolicy::always});
  if (!reply || !reply->body_complete) return {};
  auto body = read_json(reply->body);
  // A reply without a JSON body (an HTML error page, an empty body) is no usable reply.
  if (!body) return {};
  return {reply->status, std::move(*body)};
}

}  // namespace qv
