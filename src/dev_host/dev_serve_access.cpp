#include "dev_host/dev_serve_access.h"

#include <array>
#include <random>

namespace qv::dev {

ServeAccess::ServeAccess(std::uint16_t port, std::string secret)
    : port_(port), secret_(std::move(secret)) {}

AccessVerdict ServeAccess::check(std::string_view host,
                                 std::optional<std::string_view> origin) const {
  const std::string port = std::string(":").append(std::to_string(port_));
  const bool own_host = host == "127.0.0.1" + port || host == "localhost" + port;
  if (!own_host) return AccessVerdict::foreign_host;
  if (origin && *origin != "http://127.0.0.1" + port && *origin != "http://localhost" + port) {
    return AccessVerdict::foreign_origin;
  }
  return AccessVerdict::allowed;
}

bool ServeAccess::holds_secret(std::string_view given) const {
  if (given.size() != secret_.size() || secret_.empty()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < given.size(); ++i) {
    difference |= static_cast<unsigned char>(given[i] ^ secret_[i]);
  }
  return difference == 0;
}

std::string ServeAccess::page_address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?secret=" + secret_;
}

std::string make_run_secret() {
  static constexpr std::array<char, 16> kDigits{'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::random_device source;
  std::string secret;
  for (int i = 0; i < 32; ++i) {
    const auto byte = static_cast<unsigned>(source()) & 0xffU;
    secret += kDigits[byte >> 4];
    secret += kDigits[byte & 0xfU];
  }
  return secret;
}

}  // namespace qv::dev
