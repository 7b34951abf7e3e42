#include "net/key_probe.h"

#include <string>

#include "core/json.h"
#include "platform/http_client.h"

namespace qv {
namespace {

struct ProbeTarget {
  std::string url;
  std::string body;
  bool anthropic = false;
};

ProbeTarget target_for(ProbeMode mode, const BrandProfile& brand, const ProbeTiming& timing) {
  if (mode == ProbeMode::claude) {
    Json message;
    message["role"] = "user";
    message["content"] = "ok";
    Json body;
    body["model"] = kGatewayOpusModel;
    body["max_tokens"] = 8;
    body["messages"] = Json::array({message});
    return {without_trailing_slashes(brand.gateway_base_url) + "/v1/messages", to_wire(body), true};
  }
  // The document's warning does not matter here: the built-in values are a fine target.
  const CodexRemoteConfig codex = load_codex_remote_config(brand, timing.document_timeout);
  Json body;
  body["model"] = codex.model;
  body["input"] = "ok";
  body["max_output_tokens"] = 16;
  return {without_trailing_slashes(codex.base_url) + "/responses", to_wire(body), false};
}

struct Attempt {
  std::uint16_t status = 0;
  std::string text;
};

Attempt attempt(net::HttpClient& client, const net::HttpRequest& request) {
  auto reply = client.send(request);
  if (!reply) return {};
  if (reply->status != 200) return {reply->status, {}};
  // A 200 reply whose body cannot be read still counts as answered, with no text.
  return {200, reply->body_complete ? std::move(reply->body) : std::string()};
}

ProbeVerdict verdict_for(const Attempt& last, std::string_view trial_marker) {
  if (last.status == 0) return ProbeVerdict::unreachable;
  if (last.status == 200) {
    return last.text.find(trial_marker) != std::string::npos ? ProbeVerdict::trial_ended
                                                             : ProbeVerdict::accepted;
  }
  if (last.status == 401 || last.status == 403) return ProbeVerdict::rejected;
  return ProbeVerdict::other;
}

}  // namespace

std::string_view to_string(ProbeVerdict verdict) {
  switch (verdict) {
    case ProbeVerdict::accepted:
      return "accepted";
    case ProbeVerdict::trial_ended:
      return "trial_ended";
    case ProbeVerdict::rejected:
      return "rejected";
    case ProbeVerdict::unreachable:
      return "unreachable";
    case ProbeVerdict::other:
      return "other";
  }
  return "";
}

Result<ProbeResult> probe_gateway(ProbeMode mode, std::string_view key, bool fresh,
                                  const BrandProfile& brand, net::Clock& clock,
                                  const ProbeTiming& timing) {
  auto client = net::HttpClient::create(brand.deployment);
  if (!client) return fail(ErrorKind::probe, client.error());
  const ProbeTarget target = target_for(mode, brand, timing);

  net::HttpRequest request{.method = "POST",
                           .url = target.url,
                           .headers = {{"Authorization", "Bearer " + std::string(key)}},
                           .body = target.body,
                           .timeout = timing.reply_timeout,
                           .body_policy = net::BodyPolicy::only_200};
  if (target.anthropic) request.headers.push_back({"anthropic-version", "2023-06-01"});
  request.headers.push_back({"Content-Type", "application/json"});

  Attempt last = attempt(*client, request);
  if (fresh) {
    for (const net::Millis pause : timing.fresh_pauses) {
      if (last.status != 401) break;
      clock.sleep_for(pause);
      last = attempt(*client, request);
    }
  }
  return ProbeResult{verdict_for(last, brand.trial_marker), last.status};
}

}  // namespace qv
