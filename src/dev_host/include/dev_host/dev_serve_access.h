#pragma once
// Who may talk to `quorvane-setup-dev serve`. The server listens on 127.0.0.1 only, and still:
// - every request must name this server in its Host header (a page on another site that
//   rebinds its own name to 127.0.0.1 is refused);
// - a request that carries an Origin must come from this server's own origin;
// - command calls and the event stream must carry the per-run secret printed at start.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::dev {

enum class AccessVerdict { allowed, foreign_host, foreign_origin };

class ServeAccess {
 public:
  ServeAccess(std::uint16_t port, std::string secret);

  AccessVerdict check(std::string_view host, std::optional<std::string_view> origin) const;
  // Compares in constant time, so the secret cannot be guessed a character at a time.
  bool holds_secret(std::string_view given) const;

  const std::string& secret() const { return secret_; }
  // The address to open: carries the secret for the page's transport to present.
  std::string page_address() const;

 private:
  std::uint16_t port_;
  std::string secret_;
};

// 32 random bytes as 64 hexadecimal digits.
std::string make_run_secret();

}  // namespace qv::dev
