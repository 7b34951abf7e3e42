#pragma once
// The transport of the e-mail sign-up: form posts to the sign-up function, identified by the
// installer identity. One client per sign-up command.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brand/brand_profile.h"
#include "net/clock.h"
#include "net/signup_error.h"
#include "platform/http_client.h"
#include "platform/registry.h"

namespace qv {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// The sign-up durations; tests shorten them, the product uses the defaults.
struct SignupTiming {
  net::Millis request_wait{30'000};        // given to a code request
  net::Millis verify_budget{90'000};       // total for one code verification
  net::Millis attempt_wait_limit{60'000};  // longest wait of one verification attempt
  net::Millis attempt_wait_floor{1'000};   // shortest wait of one verification attempt
  net::Millis retry_pause{3'000};          // between attempts when the server names none
  net::Millis transport_margin{15'000};    // added by post_form to every wait
};

class SignupClient {
 public:
  // Fails with `network` when no HTTP client can be made.
  static std::expected<SignupClient, SignupError> create(const BrandProfile& brand,
                                                         platform::Registry& registry,
                                                         const SignupTiming& timing = {});

  // POST of the fields, form-encoded, to "<endpoint>/<action>", limited to wait + the margin
  // (again for the body). Any reply with a JSON body counts, whatever its status; anything else
  // is status 0 with a null body.
  SignupReply post_form(std::string_view action, const FormFields& fields, net::Millis wait);

  const std::string& endpoint() const { return endpoint_; }
  const std::string& identity() const { return identity_; }
  const SignupTiming& timing() const { return timing_; }

 private:
  SignupClient(net::HttpClient http, std::string endpoint, std::string identity,
               SignupTiming timing)
      : http_(std::move(http)),
        endpoint_(std::move(endpoint)),
        identity_(std::move(identity)),
        timing_(timing) {}

  net::HttpClient http_;
  std::string endpoint_;
  std::string identity_;
  SignupTiming timing_;
};

// application/x-www-form-urlencoded as browsers write it: pairs joined by "&", blanks as "+",
// everything but ASCII letters, digits and "*-._" percent-encoded (UTF-8 bytes, upper-case hex).
std::string form_encode(const FormFields& fields);

}  // namespace qv
