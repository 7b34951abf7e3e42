#include "shell/page_web_messages.h"

#include "core/json_reader.h"

namespace qv {

std::optional<PageWebMessage> read_page_web_message(std::string_view json) {
  // Page messages come from outside the native side: read like any outside JSON.
  const auto read = read_json(json);
  if (!read || !read->is_object()) return std::nullopt;
  const Json& message = *read;
  const auto id = message.find("id");
  const auto request = message.find("request");
  if (id == message.end() || !(id->is_number() || id->is_string())) return std::nullopt;
  if (request == message.end() || !request->is_object()) return std::nullopt;
  return PageWebMessage{*id, to_wire(*request)};
}

std::string reply_web_message(const Json& id, std::string_view envelope) {
  Json reply = Json::parse(envelope, nullptr, false);
  // PageRequests always answers JSON; anything else would leave the promise waiting forever.
  if (reply.is_discarded()) reply = Json{{"error", "resposta inválida do aplicativo"}};
  return to_wire(Json{{"id", id}, {"reply", std::move(reply)}});
}

std::string event_web_message(std::string_view name, const Json& payload) {
  return to_wire(Json{{"event", std::string(name)}, {"payload", payload}});
}

}  // namespace qv
