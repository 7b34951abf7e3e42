#pragma once
// How page requests, their answers and native events travel as web messages (the WebView2
// window, where page script and the host exchange JSON messages and nothing answers a message by
// itself). Each request carries an id the page chose, and its answer carries the same id so it
// finds its promise:
//   page -> host   {"id":ID,"request":REQUEST}          REQUEST as in page_requests.h
//   host -> page   {"id":ID,"reply":ENVELOPE}           ENVELOPE {"ok":...} or {"error":...}
//   host -> page   {"event":NAME,"payload":PAYLOAD}     for example "setup-progress"

#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qv {

struct PageWebMessage {
  Json id;              // a number or a text, echoed back unchanged
  std::string request;  // the request as one JSON text, for PageRequests::handle
};

// Nullopt for anything else than an object with a number or text `id` and an object `request`:
// such a message has no promise to answer.
std::optional<PageWebMessage> read_page_web_message(std::string_view json);

// `envelope` is the JSON text PageRequests answered.
std::string reply_web_message(const Json& id, std::string_view envelope);

std::string event_web_message(std::string_view name, const Json& payload);

}  // namespace qv
