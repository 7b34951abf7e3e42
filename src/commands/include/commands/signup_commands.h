#pragma once
// The e-mail sign-up on the bridge: `signup_request` sends a six-digit code to an address,
// `signup_verify` confirms it, stores the issued key and answers it masked.

#include <expected>
#include <string_view>

#include "commands/command.h"
#include "keys/key_store.h"
#include "net/signup_client.h"

namespace qv {

struct SignupServices {
  platform::Registry& registry;
  KeyStore& keys;
  net::Clock& clock;
  SignupTiming timing;
};

// The SignupTicket: request_id, expires_in, resend_after, email_masked.
std::expected<Json, SignupError> request_signup_code(const BrandProfile& brand,
                                                     std::string_view name, std::string_view email,
                                                     SignupServices& services);

// The SignupOutcome: "account" (key stored), "no_new_key" or "unconfirmed".
std::expected<Json, SignupError> verify_signup_code(const BrandProfile& brand,
                                                    std::string_view request_id,
                                                    std::string_view code,
                                                    SignupServices& services);

// The six digits of a code typed with blanks or "-" anywhere; nullopt when it is not six ASCII
// digits after that.
std::optional<std::string> normalise_signup_code(std::string_view typed);

void register_signup_commands(CommandTable& table);

}  // namespace qv
