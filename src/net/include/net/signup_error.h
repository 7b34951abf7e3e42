#pragma once
// The one rejection of the sign-up commands, and how a sign-up service reply becomes one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace qv {

enum class SignupErrorCode : std::uint8_t {
  invalid_email,
  disposable_email,
  invalid_name,
  resend_too_soon,
  funnel_closed,
  cli_disabled,
  client_required,
  invalid_body,
  unknown_source,
  code_send_unavailable,
  rate_limited,
  token_generation_failed,
  internal_error,
  code_invalid,
  code_expired,
  code_locked,
  in_progress,
  network,
  unexpected,
};

std::string_view to_string(SignupErrorCode code);

// One reply of the sign-up service: status 0 and a null body when no usable reply arrived.
struct SignupReply {
  std::uint16_t status = 0;
  Json body;
};

struct SignupError {
  SignupErrorCode code = SignupErrorCode::unexpected;
  std::optional<std::string> server_code;
  std::uint16_t http_status = 0;
  std::optional<std::uint64_t> retry_after;  // capped at 60
  std::optional<std::uint64_t> attempts_left;
  std::string message;

  // A local failure: no server code, status 0, no retry data; the code's own message.
  static SignupError local(SignupErrorCode code);
  static SignupError local(SignupErrorCode code, std::string message);
  // From a reply that is not a success: its `error` text (or the lack of one) decides the code.
  static SignupError from_reply(const SignupReply& reply);

  // {code, server_code, http_status, retry_after, attempts_left, message} in this order.
  Json to_json() const;
};

inline constexpr std::string_view kBadCodeLengthMessage = "O código tem 6 dígitos";
inline constexpr std::string_view kInterruptedSignupMessage =
    "A tarefa em segundo plano foi interrompida";
inline constexpr std::uint64_t kMaxReportedRetryAfter = 60;

// A member in whole seconds or a whole number: a JSON integer of zero or more; anything else
// counts as absent.
std::optional<std::uint64_t> whole_number_member(const Json& body, std::string_view name);

}  // namespace qv
