#include "shell/page_requests.h"

#include <memory>

#include "app/open_address.h"
#include "brand/brand_profile.h"
#include "core/json_reader.h"

namespace qv {

std::string envelope_of(const CommandOutcome& outcome) {
  Json envelope;
  if (outcome) {
    envelope["ok"] = *outcome;
  } else {
    envelope["error"] = outcome.error().value;
  }
  return to_wire(envelope);
}

PageRequests::PageRequests(Bridge& bridge, BlockingPool& pool, MainThread& main, UrlOpener& browser)
    : bridge_(bridge), pool_(pool), main_(main), browser_(browser) {}

void PageRequests::handle(std::string_view message, Reply reply) {
  // Anything unreadable (nested too deeply included) is no request.
  const Json request = read_json(message).value_or(Json());
  const auto text_member = [&](const char* name) -> const std::string* {
    if (!request.is_object()) return nullptr;
    auto it = request.find(name);
    return it != request.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
  };
  const std::string* kind = text_member("kind");
  if (kind == nullptr) {
    reply(envelope_of(std::unexpected(Rejection::plain("pedido da página inválido"))));
    return;
  }
  if (*kind == "invoke") {
    const std::string* command = text_member("command");
    if (command == nullptr) {
      reply(envelope_of(std::unexpected(Rejection::plain("pedido da página sem comando"))));
      return;
    }
    auto args_it = request.find("args");
    Json args = args_it == request.end() || args_it->is_null() ? Json::object() : *args_it;
    bridge_.call(*command, std::move(args), [reply = std::move(reply)](CommandOutcome outcome) {
      reply(envelope_of(outcome));
    });
    return;
  }
  if (*kind == "open_url") {
    const std::string* address = text_member("address");
    open_url(address == nullptr ? std::string() : *address, std::move(reply));
    return;
  }
  if (*kind == "app_version") {
    reply(envelope_of(Json(kAppVersion)));
    return;
  }
  reply(envelope_of(std::unexpected(Rejection::plain("pedido da página desconhecido: " + *kind))));
}

void PageRequests::open_url(std::string address, Reply reply) {
  open_address(std::move(address), [reply =
                                        std::move(reply)](std::expected<void, std::string> opened) {
    reply(envelope_of(opened ? CommandOutcome(Json(nullptr))
                             : CommandOutcome(std::unexpected(Rejection::plain(opened.error())))));
  });
}

void PageRequests::open_address(std::string address, Opened done) {
  if (!is_openable_address(address, bridge_.brand())) {
    done(std::unexpected("endereço não permitido: " + address));
    return;
  }
  auto shared_done = std::make_shared<Opened>(std::move(done));
  pool_.submit([this, address = std::move(address), shared_done] {
    auto opened = browser_.open_url(address);
    main_.post([shared_done, opened = std::move(opened)] { (*shared_done)(opened); });
  });
}

}  // namespace qv
