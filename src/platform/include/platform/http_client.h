#pragma once
// The one HTTP facility of the program: HTTPS only, verified against the compiled-in public roots
// (plus the local deployment's test authority), redirects followed only to https addresses,
// proxies from the standard environment variables. Blocking; one client per use.
// It belongs to the platform layer because on Windows the system carries the bytes (WinHTTP); its
// names stay in `qv::net`, with the services built on it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brand/brand_profile.h"
#include "platform/http_rules.h"

namespace qv::net {

struct HttpHeader {
  std::string name;
  std::string value;
};

// Which replies have their body read. A body that is not wanted is never received: the exchange
// ends with the reply's head.
enum class BodyPolicy { always, only_200 };

struct HttpRequest {
  std::string method = "GET";  // GET or POST
  std::string url;
  std::vector<HttpHeader> headers;  // sent exactly as given; no User-Agent unless listed here
  std::string body;                 // POST only
  // Limits the wait for the reply's head, and then again the reading of its body.
  std::chrono::milliseconds timeout{30000};
  BodyPolicy body_policy = BodyPolicy::always;
};

struct HttpReply {
  std::uint16_t status = 0;
  std::string body;
  // False when the head arrived but the body was not read in full (failure, time-out, too large,
  // or not wanted by the request's policy); `body` is then empty.
  bool body_complete = true;
  std::string body_error;
};

// The failure text for the first of the request's headers that would not arrive exactly as given
// (a control character in its value, or a name that is no token), or nothing when all can be
// sent. Both clients ask before anything is sent.
std::optional<std::string> unsafe_header_failure(const HttpRequest& request);

// Bodies beyond this size are refused rather than held in memory.
inline constexpr std::size_t kMaxReplyBodyBytes = 8 * 1024 * 1024;

class HttpClient {
 public:
  // The text explains why a client could not be made.
  static std::expected<HttpClient, std::string> create(const DeploymentValues& deployment);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // The reply (whatever its status), or the client's text for why none arrived. A header that
  // could not be sent safely (a control character in it) sends nothing and fails.
  std::expected<HttpReply, std::string> send(const HttpRequest& request);

 private:
  struct Handles;
  explicit HttpClient(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace qv::net
