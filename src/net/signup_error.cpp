#include "net/signup_error.h"

#include <algorithm>
#include <array>

#include "brand/app_version.h"

namespace qv {
namespace {

struct CodeInfo {
  SignupErrorCode code;
  std::string_view name;
  std::string_view message;
  // The message ends with the app's name, which only the brand spells.
  bool names_app = false;
};

constexpr std::string_view kClosed = "O cadastro está temporariamente fechado";
constexpr std::string_view kUpdate = "O servidor recusou este aplicativo. Atualize o ";

constexpr std::array<CodeInfo, 19> kCodes{{
    {SignupErrorCode::invalid_email, "invalid_email", "E-mail inválido"},
    {SignupErrorCode::disposable_email, "disposable_email", "Não aceitamos e-mails temporários"},
    {SignupErrorCode::invalid_name, "invalid_name", "Nome inválido"},
    {SignupErrorCode::resend_too_soon, "resend_too_soon",
     "Aguarde um instante antes de reenviar o código"},
    {SignupErrorCode::funnel_closed, "funnel_closed", kClosed},
    {SignupErrorCode::cli_disabled, "cli_disabled", kClosed},
    {SignupErrorCode::client_required, "client_required", kUpdate, true},
    {SignupErrorCode::invalid_body, "invalid_body", kUpdate, true},
    {SignupErrorCode::unknown_source, "unknown_source", kUpdate, true},
    {SignupErrorCode::code_send_unavailable, "code_send_unavailable",
     "Não foi possível enviar o código por e-mail. Tente novamente em instantes"},
    {SignupErrorCode::rate_limited, "rate_limited",
     "Muitas tentativas. Tente novamente mais tarde"},
    {SignupErrorCode::token_generation_failed, "token_generation_failed",
     "Não foi possível gerar a chave. Tente novamente"},
    {SignupErrorCode::internal_error, "internal_error", "Erro interno no servidor de cadastro"},
    {SignupErrorCode::code_invalid, "code_invalid", "Código incorreto"},
    {SignupErrorCode::code_expired, "code_expired", "O código expirou. Peça um novo"},
    {SignupErrorCode::code_locked, "code_locked", "Muitas tentativas erradas. Peça um novo código"},
    {SignupErrorCode::in_progress, "in_progress", "Confirmação em andamento. Tente de novo"},
    {SignupErrorCode::network, "network",
     "Sem resposta do servidor de cadastro. Verifique sua conexão"},
    {SignupErrorCode::unexpected, "unexpected", "Resposta inesperada do servidor de cadastro"},
}};

const CodeInfo& info(SignupErrorCode code) {
  return kCodes.at(static_cast<std::size_t>(code));
}

std::string message_of(SignupErrorCode code) {
  const CodeInfo& known = info(code);
  std::string message(known.message);
  if (known.names_app) message += kAppName;
  return message;
}

Json optional_number(const std::optional<std::uint64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

}  // namespace

std::string_view to_string(SignupErrorCode code) {
  return info(code).name;
}

std::optional<std::uint64_t> whole_number_member(const Json& body, std::string_view name) {
  if (!body.is_object()) return std::nullopt;
  const auto member = body.find(name);
  if (member == body.end()) return std::nullopt;
  if (member->is_number_unsigned()) return member->get<std::uint64_t>();
  if (member->is_number_integer() && member->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(member->get<std::int64_t>());
  }
  return std::nullopt;
}

SignupError SignupError::local(SignupErrorCode code) {
  return local(code, message_of(code));
}

SignupError SignupError::local(SignupErrorCode code, std::string message) {
  SignupError error;
  error.code = code;
  error.message = std::move(message);
  return error;
}

SignupError SignupError::from_reply(const SignupReply& reply) {
  SignupError error;
  const auto server_error = reply.body.is_object() ? reply.body.find("error") : reply.body.end();
  if (reply.body.is_object() && server_error != reply.body.end() && server_error->is_string()) {
    const auto& text = server_error->get_ref<const std::string&>();
    error.server_code = text;
    const auto known = std::ranges::find(kCodes, text, &CodeInfo::name);
    // "network" and "unexpected" are this program's own words, never a server's.
    const bool ours = text == "network" || text == "unexpected";
    error.code = known != kCodes.end() && !ours ? known->code : SignupErrorCode::unexpected;
  } else {
    error.code = reply.status == 0 ? SignupErrorCode::network : SignupErrorCode::unexpected;
  }
  error.message = message_of(error.code);
  error.http_status = reply.status;
  if (auto retry = whole_number_member(reply.body, "retry_after")) {
    error.retry_after = std::min(*retry, kMaxReportedRetryAfter);
  }
  error.attempts_left = whole_number_member(reply.body, "attempts_left");
  return error;
}

Json SignupError::to_json() const {
  Json json;
  json["code"] = std::string(to_string(code));
  json["server_code"] = server_code ? Json(*server_code) : Json(nullptr);
  json["http_status"] = http_status;
  json["retry_after"] = optional_number(retry_after);
  json["attempts_left"] = optional_number(attempts_left);
  json["message"] = message;
  return json;
}

}  // namespace qv
