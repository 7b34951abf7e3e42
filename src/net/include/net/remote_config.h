#pragma once
// The small JSON documents the brand's sites serve so the gateway address and model names can
// change without a new build. Downloaded afresh for every configuration; when a document cannot
// be used, built-in values and a warning take its place, so configuring never fails because of it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brand/brand_profile.h"
#include "core/json.h"
#include "core/setup_error.h"
#include "net/clock.h"

namespace qv {

struct ClaudeRemoteConfig {
  std::string base_url;  // no trailing "/"
  Json env = Json::object();
  // The desktop app's model routes, the default first: the document's "inferenceModels", else the
  // brand's built-in routes. Never display names, which the app refuses.
  std::vector<std::string> inference_models;
  std::optional<NativeText> warning;  // only with the built-in values
};

struct CodexRemoteConfig {
  std::string provider;
  std::string base_url;  // no trailing "/"
  std::string model;
  std::string wire_api;
  std::string env_key;
  std::optional<NativeText> warning;  // only with the built-in values
};

// How long a document download may wait for the reply, and again for its body.
inline constexpr net::Millis kRemoteDocumentTimeout{30'000};

// The parsed document (any JSON value), or `invalid_remote_config` with the HTTP client's or the
// parser's text. Replies 400 to 599 are failures.
Result<Json> fetch_remote_document(const std::string& address, const DeploymentValues& deployment,
                                   net::Millis timeout = kRemoteDocumentTimeout);

// The member's text trimmed at both ends; `invalid_remote_config` with the member's name when the
// document is no object, or the member is missing, not text or blank.
Result<std::string> required_text_member(const Json& document, std::string_view name);

// "baseUrl": an https address, returned without trailing "/".
Result<std::string> read_base_url(const Json& document);

// A model route the Claude desktop app accepts: an Anthropic model id ("claude-sonnet-4-5") or a
// route to one behind a provider prefix ("anthropic/claude-sonnet-4-5"): the last "/" segment
// begins "claude-" and goes on, no segment is empty, and there is no white space or control
// character.
bool is_anthropic_model_route(std::string_view route);

// Never fail: the built-in values with a warning stand in for an unusable document.
ClaudeRemoteConfig load_claude_remote_config(const BrandProfile& brand,
                                             net::Millis timeout = kRemoteDocumentTimeout);
CodexRemoteConfig load_codex_remote_config(const BrandProfile& brand,
                                           net::Millis timeout = kRemoteDocumentTimeout);

// The values used when a document is unusable (without the warning).
ClaudeRemoteConfig built_in_claude_config(const BrandProfile& brand);
CodexRemoteConfig built_in_codex_config(const BrandProfile& brand);

// True when the address's host is the gateway's host (letter case aside). Scheme, port, path and
// the rest do not matter; a text that is not an absolute address is never the gateway.
bool is_gateway_address(std::string_view address, const BrandProfile& brand);

// The text without any trailing "/".
std::string without_trailing_slashes(std::string_view text);

}  // namespace qv
