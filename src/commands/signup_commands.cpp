#include "commands/signup_commands.h"

#include <algorithm>

#include "commands/args.h"
#include "core/utf8.h"
#include "keys/key_text.h"

namespace qv {
namespace {

constexpr std::uint64_t kDefaultExpiresIn = 600;
constexpr std::uint64_t kDefaultResendAfter = 60;

const Json* member(const Json& body, std::string_view name) {
  if (!body.is_object()) return nullptr;
  const auto found = body.find(name);
  return found == body.end() ? nullptr : &*found;
}

const std::string* text_member(const Json& body, std::string_view name) {
  const Json* value = member(body, name);
  return value != nullptr && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

bool ok_is_true(const Json& body) {
  const Json* ok = member(body, "ok");
  return ok != nullptr && ok->is_boolean() && ok->get<bool>();
}

// Whether the reply leaves the confirmation open, so another attempt may settle it.
bool still_open(const SignupReply& reply) {
  if (reply.status == 0) return true;
  if (reply.status == 409) {
    const std::string* error = text_member(reply.body, "error");
    return error != nullptr && *error == "in_progress";
  }
  if (reply.status < 500) return false;
  return member(reply.body, "ok") == nullptr;
}

net::Millis pause_after(const SignupReply& reply, const SignupTiming& timing) {
  if (reply.status == 409) {
    if (auto seconds = whole_number_member(reply.body, "retry_after")) {
      // Anything beyond the budget ends the loop the same way; no overflow on the way.
      const auto budget_secs = static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::seconds>(timing.verify_budget).count());
      const auto capped = std::min<std::uint64_t>(*seconds, budget_secs + 1);
      return std::chrono::duration_cast<net::Millis>(
          std::chrono::seconds(static_cast<std::int64_t>(capped)));
    }
  }
  return timing.retry_pause;
}

std::expected<Json, SignupError> settle(const SignupReply& reply, KeyStore& keys) {
  const std::string* message =
      ok_is_true(reply.body) ? text_member(reply.body, "message") : nullptr;
  if (message == nullptr) return std::unexpected(SignupError::from_reply(reply));
  if (*message == "trial_created") {
    const std::string* key = text_member(reply.body, "key");
    if (key == nullptr) return std::unexpected(SignupError::from_reply(reply));
    if (auto saved = keys.save_key(*key); !saved) {
      return std::unexpected(
          SignupError::local(SignupErrorCode::unexpected, saved.error().message()));
    }
    const std::string* expires_at = text_member(reply.body, "expires_at");
    const Json* email_sent = member(reply.body, "email_sent");
    Json outcome;
    outcome["status"] = "account";
    outcome["key_masked"] = mask_key(*key);
    outcome["expires_at"] = expires_at != nullptr ? Json(*expires_at) : Json(nullptr);
    outcome["email_sent"] =
        email_sent != nullptr && email_sent->is_boolean() && email_sent->get<bool>();
    return outcome;
  }
  if (*message == "trial_already_used" || *message == "trial_already_requested") {
    Json outcome;
    outcome["status"] = "no_new_key";
    outcome["reason"] = *message == "trial_already_used" ? "already_used" : "already_requested";
    return outcome;
  }
  return std::unexpected(SignupError::from_reply(reply));
}

CommandOutcome to_outcome(std::expected<Json, SignupError> result) {
  if (!result) return std::unexpected(Rejection{result.error().to_json()});
  return std::move(*result);
}

Rejection interrupted_signup() {
  return Rejection{
      SignupError::local(SignupErrorCode::unexpected, std::string(kInterruptedSignupMessage))
          .to_json()};
}

}  // namespace

std::optional<std::string> normalise_signup_code(std::string_view typed) {
  std::string digits;
  for (std::size_t pos = 0; pos < typed.size();) {
    const auto c = utf8::decode_at(typed, pos);
    const std::string_view raw = typed.substr(pos, c.size);
    pos += c.size;
    if (c.valid && (utf8::is_white_space(c.code_point) || c.code_point == U'-')) continue;
    if (!c.valid || c.code_point < U'0' || c.code_point > U'9') return std::nullopt;
    digits += raw;
  }
  if (digits.size() != 6) return std::nullopt;
  return digits;
}

std::expected<Json, SignupError> request_signup_code(const BrandProfile& brand,
                                                     std::string_view name, std::string_view email,
                                                     SignupServices& services) {
  auto client = SignupClient::create(brand, services.registry, services.timing);
  if (!client) return std::unexpected(client.error());
  const SignupReply reply = client->post_form(
      "request",
      {{"email", std::string(email)}, {"name", std::string(name)}, {"source", brand.brand_id}},
      services.timing.request_wait);
  const std::string* request_id = text_member(reply.body, "request_id");
  if (!ok_is_true(reply.body) || request_id == nullptr) {
    return std::unexpected(SignupError::from_reply(reply));
  }
  const std::string* email_masked = text_member(reply.body, "email_masked");
  Json ticket;
  ticket["request_id"] = *request_id;
  ticket["expires_in"] = whole_number_member(reply.body, "expires_in").value_or(kDefaultExpiresIn);
  ticket["resend_after"] =
      whole_number_member(reply.body, "resend_after").value_or(kDefaultResendAfter);
  ticket["email_masked"] = email_masked != nullptr ? Json(*email_masked) : Json(nullptr);
  return ticket;
}

std::expected<Json, SignupError> verify_signup_code(const BrandProfile& brand,
                                                    std::string_view request_id,
                                                    std::string_view code,
                                                    SignupServices& services) {
  auto client = SignupClient::create(brand, services.registry, services.timing);
  if (!client) return std::unexpected(client.error());
  const auto digits = normalise_signup_code(code);
  if (!digits) {
    return std::unexpected(
        SignupError::local(SignupErrorCode::code_invalid, std::string(kBadCodeLengthMessage)));
  }
  const SignupTiming& timing = services.timing;
  net::Clock& clock = services.clock;
  const FormFields fields{{"code", *digits}, {"request_id", std::string(request_id)}};
  const auto deadline = clock.now() + timing.verify_budget;
  SignupReply reply;
  for (;;) {
    const auto remaining =
        std::max(std::chrono::duration_cast<net::Millis>(deadline - clock.now()), net::Millis{0});
    const auto wait =
        std::min(std::max(remaining, timing.attempt_wait_floor), timing.attempt_wait_limit);
    reply = client->post_form("verify", fields, wait);
    if (!still_open(reply)) break;
    const net::Millis pause = pause_after(reply, timing);
    if (clock.now() + pause >= deadline) break;
    clock.sleep_for(pause);
  }
  // Not settled within the budget: the account may still exist, so this is an answer.
  if (still_open(reply)) return Json{{"status", "unconfirmed"}};
  return settle(reply, services.keys);
}

void register_signup_commands(CommandTable& table) {
  table.add({
      .name = "signup_request",
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto name = args.text("name");
        if (!name) return std::unexpected(Rejection::plain(name.error()));
        auto email = args.text("email");
        if (!email) return std::unexpected(Rejection::plain(email.error()));
        SignupServices services{
            platform::system_registry(), system_key_store(), net::system_clock(), {}};
        return to_outcome(request_signup_code(context.brand, *name, *email, services));
      },
      .interrupted = interrupted_signup,
  });
  table.add({
      .name = "signup_verify",
      .mode = Command::Mode::blocking,
      .run = [](const ArgReader& args, CommandContext& context) -> CommandOutcome {
        auto request_id = args.text("requestId");
        if (!request_id) return std::unexpected(Rejection::plain(request_id.error()));
        auto code = args.text("code");
        if (!code) return std::unexpected(Rejection::plain(code.error()));
        SignupServices services{
            platform::system_registry(), system_key_store(), net::system_clock(), {}};
        return to_outcome(verify_signup_code(context.brand, *request_id, *code, services));
      },
      .interrupted = interrupted_signup,
  });
}

}  // namespace qv
