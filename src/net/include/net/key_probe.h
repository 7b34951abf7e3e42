#pragma once
// Tells whether a key works at the inference gateway: one minimal, real inference request,
// classified by the reply. A key the sign-up service just issued may be probed "fresh": the gateway
// can take a few seconds to know it, so a 401 is retried after short pauses.

#include <cstdint>
#include <string_view>
#include <vector>

#include "brand/brand_profile.h"
#include "core/setup_error.h"
#include "net/clock.h"
#include "net/remote_config.h"

namespace qv {

enum class ProbeVerdict : std::uint8_t { accepted, trial_ended, rejected, unreachable, other };

std::string_view to_string(ProbeVerdict verdict);

enum class ProbeMode : std::uint8_t { claude, codex };

struct ProbeResult {
  ProbeVerdict verdict = ProbeVerdict::unreachable;
  std::uint16_t status = 0;  // of the last attempt; 0 when no reply arrived

  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

// The probe's time limits; tests shorten them, the product uses the defaults.
struct ProbeTiming {
  net::Millis reply_timeout{75'000};  // for the reply, and again for a 200 reply's body
  std::vector<net::Millis> fresh_pauses{net::Millis{2'000}, net::Millis{4'000}, net::Millis{8'000}};
  net::Millis document_timeout = kRemoteDocumentTimeout;  // Codex document
};

// Blocks for the whole probe, pauses included. Transport trouble is the verdict `unreachable`;
// only a client that cannot be created is an error (kind `probe`). `key` goes out unchanged.
Result<ProbeResult> probe_gateway(ProbeMode mode, std::string_view key, bool fresh,
                                  const BrandProfile& brand,
                                  net::Clock& clock = net::system_clock(),
                                  const ProbeTiming& timing = {});

}  // namespace qv
