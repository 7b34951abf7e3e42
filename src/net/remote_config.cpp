#include "net/remote_config.h"

#include <algorithm>
#include <cctype>

#include "core/json_reader.h"
#include "core/utf8.h"
#include "platform/http_client.h"
#include "platform/url_parts.h"

namespace qv {
namespace {

bool is_provider_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || c == '-' || c == '_';
}

NativeText built_in_warning(const SetupError& error) {
  return NativeText(TextCode::warning_built_in_config, {{"error", error.text().to_json()}});
}

// Claude Code takes only text in "env" (anything else opens its "Settings Error" dialog): numbers
// and booleans become the text they are written as; objects, arrays and null make the document
// unusable.
Result<Json> read_env(const Json& document) {
  const auto member = document.find("env");
  if (member == document.end() || member->is_null()) return Json::object();
  if (!member->is_object()) return fail(ErrorKind::invalid_remote_config, "env");
  Json env = Json::object();
  for (const auto& [name, value] : member->items()) {
    if (value.is_string()) {
      env[name] = value;
    } else if (value.is_number() || value.is_boolean()) {
      env[name] = value.dump();
    } else {
      return fail(ErrorKind::invalid_remote_config, "env");
    }
  }
  return env;
}

// "modelOverrides": optional; an object of Anthropic model ids to the gateway's names, both text
// that is not blank (stored trimmed). Absent or null leaves the built-in pairs; an empty object
// writes none.
Result<std::optional<Json>> read_model_overrides(const Json& document) {
  const auto member = document.find("modelOverrides");
  if (member == document.end() || member->is_null()) return std::optional<Json>();
  if (!member->is_object()) return fail(ErrorKind::invalid_remote_config, "modelOverrides");
  Json overrides = Json::object();
  for (const auto& [id, name] : member->items()) {
    const std::string_view trimmed_id = utf8::trim_white_space(id);
    if (trimmed_id.empty() || !name.is_string() ||
        utf8::trim_white_space(name.get_ref<const std::string&>()).empty()) {
      return fail(ErrorKind::invalid_remote_config, "modelOverrides");
    }
    overrides[std::string(trimmed_id)] =
        std::string(utf8::trim_white_space(name.get_ref<const std::string&>()));
  }
  return std::optional<Json>(std::move(overrides));
}

Json built_in_model_overrides(const BrandProfile& brand) {
  Json overrides = Json::object();
  for (const ClaudeGatewayModel& model : brand.claude_models) {
    overrides[model.anthropic_id] = model.gateway_name;
  }
  return overrides;
}

// "inferenceModels": absent or null leaves the built-in routes; otherwise an array of one or more
// routes the desktop app accepts (each trimmed), or the document is unusable. An absent list is
// never left for the app to fill from the gateway's model listing: it keeps only ids that look
// like Claude's, and would offer none of the gateway's.
Result<std::optional<std::vector<std::string>>> read_inference_models(const Json& document) {
  const auto member = document.find("inferenceModels");
  if (member == document.end() || member->is_null()) return std::nullopt;
  auto unusable = [] { return fail(ErrorKind::invalid_remote_config, "inferenceModels"); };
  if (!member->is_array() || member->empty()) return unusable();
  std::vector<std::string> routes;
  for (const Json& item : *member) {
    if (!item.is_string()) return unusable();
    const std::string_view route = utf8::trim_white_space(item.get_ref<const std::string&>());
    if (!is_anthropic_model_route(route)) return unusable();
    routes.emplace_back(route);
  }
  return routes;
}

Result<CodexRemoteConfig> read_codex_document(const Json& document) {
  CodexRemoteConfig config;
  auto provider = required_text_member(document, "provider");
  if (!provider) return std::unexpected(provider.error());
  if (!std::ranges::all_of(*provider, is_provider_char)) {
    return fail(ErrorKind::invalid_remote_config, "provider");
  }
  config.provider = std::move(*provider);
  auto base_url = read_base_url(document);
  if (!base_url) return std::unexpected(base_url.error());
  config.base_url = std::move(*base_url);
  for (auto [name, field] :
       {std::pair{"model", &config.model}, std::pair{"wireApi", &config.wire_api},
        std::pair{"envKey", &config.env_key}}) {
    auto text = required_text_member(document, name);
    if (!text) return std::unexpected(text.error());
    *field = std::move(*text);
  }
  return config;
}

}  // namespace

std::string without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return std::string(text);
}

Result<Json> fetch_remote_document(const std::string& address, const DeploymentValues& deployment,
                                   net::Millis timeout) {
  auto client = net::HttpClient::create(deployment);
  if (!client) return fail(ErrorKind::invalid_remote_config, client.error());
  auto reply = client->send({.method = "GET",
                             .url = address,
                             .headers = {},
                             .body = {},
                             .timeout = timeout,
                             .body_policy = net::BodyPolicy::always});
  if (!reply) return fail(ErrorKind::invalid_remote_config, reply.error());
  if (reply->status >= 400 && reply->status <= 599) {
    return fail(ErrorKind::invalid_remote_config, net::status_failure_text(reply->status));
  }
  if (!reply->body_complete) return fail(ErrorKind::invalid_remote_config, reply->body_error);
  auto document = read_json(reply->body, kMaxDocumentDepth);
  if (!document) return fail(ErrorKind::invalid_remote_config, document.error());
  return std::move(*document);
}

Result<std::string> required_text_member(const Json& document, std::string_view name) {
  if (document.is_object()) {
    const auto member = document.find(name);
    if (member != document.end() && member->is_string()) {
      const std::string_view trimmed =
          utf8::trim_white_space(member->get_ref<const std::string&>());
      if (!trimmed.empty()) return std::string(trimmed);
    }
  }
  return fail(ErrorKind::invalid_remote_config, std::string(name));
}

Result<std::string> read_base_url(const Json& document) {
  auto text = required_text_member(document, "baseUrl");
  if (!text) return text;
  if (text->size() < 8 || !text->starts_with("https://")) {
    return fail(ErrorKind::invalid_remote_config, "baseUrl");
  }
  return without_trailing_slashes(*text);
}

bool is_anthropic_model_route(std::string_view route) {
  constexpr std::string_view kModelStart = "claude-";
  if (route.empty()) return false;
  const bool plain = std::ranges::all_of(route, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
  });
  if (!plain) return false;
  std::string_view rest = route;
  for (std::size_t slash = rest.find('/'); slash != std::string_view::npos;
       slash = rest.find('/')) {
    if (slash == 0) return false;  // an empty segment
    rest.remove_prefix(slash + 1);
  }
  return rest.size() > kModelStart.size() && rest.starts_with(kModelStart);
}

ClaudeRemoteConfig built_in_claude_config(const BrandProfile& brand) {
  ClaudeRemoteConfig config;
  config.base_url = without_trailing_slashes(brand.gateway_base_url);
  config.inference_models = brand.deployment.claude_app_models;
  config.env = Json::object();
  // ANTHROPIC_SMALL_FAST_MODEL is deprecated in favour of ANTHROPIC_DEFAULT_HAIKU_MODEL: it is no
  // longer written (removal still takes it away).
  config.env["ANTHROPIC_MODEL"] = kGatewayOpusModel;
  config.env["ANTHROPIC_DEFAULT_OPUS_MODEL"] = kGatewayOpusModel;
  config.env["ANTHROPIC_DEFAULT_SONNET_MODEL"] = kGatewaySonnetModel;
  config.env["ANTHROPIC_DEFAULT_HAIKU_MODEL"] = kGatewayHaikuModel;
  config.model_overrides = built_in_model_overrides(brand);
  return config;
}

CodexRemoteConfig built_in_codex_config(const BrandProfile& brand) {
  CodexRemoteConfig config;
  config.provider = "vantrel";
  config.base_url = without_trailing_slashes(brand.gateway_base_url) + "/v1";
  config.model = "gpt-6-luna";
  config.wire_api = "responses";
  config.env_key = "VANTREL_API_KEY";
  return config;
}

ClaudeRemoteConfig load_claude_remote_config(const BrandProfile& brand, net::Millis timeout) {
  auto read = [&]() -> Result<ClaudeRemoteConfig> {
    auto document = fetch_remote_document(brand.claude_config_url, brand.deployment, timeout);
    if (!document) return std::unexpected(document.error());
    auto base_url = read_base_url(*document);
    if (!base_url) return std::unexpected(base_url.error());
    auto env = read_env(*document);
    if (!env) return std::unexpected(env.error());
    auto models = read_inference_models(*document);
    if (!models) return std::unexpected(models.error());
    auto overrides = read_model_overrides(*document);
    if (!overrides) return std::unexpected(overrides.error());
    return ClaudeRemoteConfig{
        .base_url = std::move(*base_url),
        .env = std::move(*env),
        .inference_models = models->value_or(brand.deployment.claude_app_models),
        .warning = {},
        .model_overrides =
            overrides->has_value() ? std::move(**overrides) : built_in_model_overrides(brand)};
  };
  auto config = read();
  if (config) return std::move(*config);
  ClaudeRemoteConfig fallback = built_in_claude_config(brand);
  fallback.warning = built_in_warning(config.error());
  return fallback;
}

CodexRemoteConfig load_codex_remote_config(const BrandProfile& brand, net::Millis timeout) {
  auto document = fetch_remote_document(brand.codex_config_url, brand.deployment, timeout);
  auto config = document ? read_codex_document(*document)
                         : Result<CodexRemoteConfig>(std::unexpected(document.error()));
  if (config) return std::move(*config);
  // All five fields together: never a mix of document and built-in values.
  CodexRemoteConfig fallback = built_in_codex_config(brand);
  fallback.warning = built_in_warning(config.error());
  return fallback;
}

bool is_gateway_address(std::string_view address, const BrandProfile& brand) {
  const std::string host = net::host_of(address);
  return !host.empty() && host == net::host_of(brand.gateway_base_url);
}

}  // namespace qv
