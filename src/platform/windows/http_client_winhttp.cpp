// The WinHTTP half of the HTTP client. WinHTTP carries the bytes; what is trusted is decided
// here: WinHTTP's own certificate check (against the Windows store) is switched off and the
// server's chain is built by an engine whose only roots are the program's, before the request
// leaves. Redirects are followed here too, so that they obey the same rules as everywhere else.

#include <windows.h>
// After windows.h, which declares the types they use.
#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/environment.h"
#include "platform/http_client.h"
#include "platform/windows/wide_text.h"

namespace qv::net {
namespace {

using Steady = std::chrono::steady_clock;
using platform::windows::error_text;
using platform::windows::from_wide;
using platform::windows::to_wide;

constexpr std::string_view kUnknownIssuerText =
    "SSL certificate problem: unable to get local issuer certificate";

// Header bytes as WinHTTP's wide characters, one character per byte, so they arrive unchanged.
std::wstring widen_bytes(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (const char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const std::string hex(text.substr(i + 1, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out.push_back(static_cast<char>(value));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view without_brackets(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    return host.substr(1, host.size() - 2);
  }
  return host;
}

DWORD millis_left(Steady::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now());
  return static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 1, 0x7fffffff));
}

// Owned handles: each closes with its owner.
struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;
struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using CertificateStore = std::unique_ptr<void, StoreCloser>;
struct EngineFreer {
  void operator()(HCERTCHAINENGINE engine) const { CertFreeCertificateChainEngine(engine); }
};
using ChainEngine = std::unique_ptr<void, EngineFreer>;

// The names the certificate is issued for.
CertificateNames names_of(PCCERT_CONTEXT certificate) {
  CertificateNames names;
  const CERT_INFO* info = certificate->pCertInfo;
  if (PCERT_EXTENSION extension =
          CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension)) {
    CERT_ALT_NAME_INFO* alt = nullptr;
    DWORD size = 0;
    if (CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                            extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &alt,
                            &size)) {
      for (DWORD i = 0; i < alt->cAltEntry; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = alt->rgAltEntry[i];
        if (entry.dwAltNameChoice == CERT_ALT_NAME_DNS_NAME && entry.pwszDNSName != nullptr) {
          names.dns_names.push_back(from_wide(entry.pwszDNSName));
        } else if (entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS) {
          names.ip_addresses.emplace_back(reinterpret_cast<const char*>(entry.IPAddress.pbData),
                                          entry.IPAddress.cbData);
        }
      }
      LocalFree(alt);
    }
  }
  wchar_t common_name[256] = {};
  if (CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(szOID_COMMON_NAME),
                         common_name, 256) > 1) {
    names.common_name = from_wide(common_name);
  }
  return names;
}

// The server's certificate checked against the program's roots only, and for the host. Empty
// when it passes.
std::string verify_server(HINTERNET request, HCERTCHAINENGINE engine, HCERTSTORE roots,
                          const std::string& host) {
  PCCERT_CONTEXT certificate = nullptr;
  DWORD size = sizeof(certificate);
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &certificate, &size) ||
      certificate == nullptr) {
    return "SSL: the server presented no certificate";
  }
  const bool names_host = certificate_names_host(names_of(certificate), host);
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof(para);
  LPSTR server_auth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = server_auth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  const BOOL built = CertGetCertificateChain(engine, certificate, nullptr, certificate->hCertStore,
                                             &para, 0, nullptr, &chain);
  CertFreeCertificateContext(certificate);
  if (!built || chain == nullptr) return std::string(kUnknownIssuerText);

  // The host is matched by certificate_names_host (the system's own matching does not know IP
  // addresses everywhere); the policy checks the chain itself.
  SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
  ssl.cbSize = sizeof(ssl);
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof(policy);
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof(status);
  const BOOL checked =
      CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status);

  // Whatever the policy says, the chain must end at one of our own roots.
  bool ends_at_ours = false;
  if (chain->cChain > 0 && chain->rgpChain[0]->cElement > 0) {
    const PCERT_SIMPLE_CHAIN simple = chain->rgpChain[0];
    PCCERT_CONTEXT top = simple->rgpElement[simple->cElement - 1]->pCertContext;
    PCCERT_CONTEXT found =
        CertFindCertificateInStore(roots, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, top, nullptr);
    ends_at_ours = found != nullptr;
    if (found != nullptr) CertFreeCertificateContext(found);
  }
  CertFreeCertificateChain(chain);

  if (!checked || !ends_at_ours) return std::string(kUnknownIssuerText);
  switch (static_cast<HRESULT>(status.dwError)) {
    case S_OK:
      break;
    case CERT_E_EXPIRED:
      return "SSL certificate problem: certificate has expired";
    case CERT_E_WRONG_USAGE:
      return "SSL certificate problem: unsuitable certificate purpose";
    default:
      return std::string(kUnknownIssuerText);
  }
  if (!names_host) {
    return "SSL: no alternative certificate subject name matches target host name '" + host + "'";
  }
  return {};
}

// One request handle's progress, told by WinHTTP's callbacks on its own threads.
struct Exchange {
  HCERTCHAINENGINE engine = nullptr;
  HCERTSTORE roots = nullptr;
  std::string host;

  std::mutex mutex;
  std::condition_variable changed;
  bool sent = false;
  bool head = false;
  bool data_available = false;
  bool read_done = false;
  bool failed = false;
  bool closing = false;
  bool verified = false;
  bool closed_here = false;  // the handle has been closed (by the callback or the sender)
  DWORD error = 0;
  DWORD bytes = 0;
  std::string certificate_failure;
  // WinHTTP's hold on the exchange, from the moment its callbacks can find it until the handle
  // closes: the sender may stop waiting for that before it comes.
  std::shared_ptr<Exchange> held_by_winhttp;

  template <class Ready>
  bool wait_until(Steady::time_point deadline, Ready ready) {
    std::unique_lock lock(mutex);
    return changed.wait_until(lock, deadline, [&] { return ready() || failed; }) && !failed;
  }
};

void CALLBACK on_status(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info,
                        DWORD info_length) {
  auto* exchange = reinterpret_cast<Exchange*>(context);
  if (exchange == nullptr) return;
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST) {
    // The last moment before the request (and the key it may carry) leaves: the connection is
    // up and the server has shown its certificate.
    std::string failure = verify_server(handle, exchange->engine, exchange->roots, exchange->host);
    bool close = false;
    {
      std::lock_guard lock(exchange->mutex);
      exchange->verified = failure.empty();
      if (!failure.empty()) {
        exchange->certificate_failure = std::move(failure);
        exchange->failed = true;
        close = !exchange->closed_here;
        exchange->closed_here = true;
      }
    }
    // Closing the handle here cancels the request before it is sent.
    if (close) WinHttpCloseHandle(handle);
    exchange->changed.notify_all();
    return;
  }
  if (status == WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING) {
    std::shared_ptr<Exchange> last_hold;
    {
      std::lock_guard lock(exchange->mutex);
      exchange->closing = true;
      last_hold = std::move(exchange->held_by_winhttp);
    }
    // Still alive here: either the sender waits on it, or this is the last hold.
    exchange->changed.notify_all();
    return;
  }
  std::lock_guard lock(exchange->mutex);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      exchange->sent = true;
      break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      exchange->head = true;
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
      exchange->bytes = info_length >= sizeof(DWORD) ? *static_cast<DWORD*>(info) : 0;
      exchange->data_available = true;
      break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      exchange->bytes = info_length;
      exchange->read_done = true;
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      exchange->error = static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError;
      exchange->failed = true;
      break;
    default:
      return;
  }
  exchange->changed.notify_all();
}

struct Target {
  std::string host;
  std::uint16_t port = 0;
};

std::string failure_text(DWORD error, const Target& target, bool proxied,
                         std::chrono::milliseconds timeout) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return timeout_failure_text(timeout);
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return (proxied ? "Could not resolve proxy: " : "Could not resolve host: ") + target.host;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return "Failed to connect to " + target.host + " port " + std::to_string(target.port) +
             ": Couldn't connect to server";
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Empty reply from server";
    case ERROR_WINHTTP_SECURE_FAILURE:
      return "SSL connect error";
    default:
      return "WinHTTP error " + std::to_string(error) + ": " + error_text(error);
  }
}

constexpr std::string_view kNotPreparedText = "could not prepare the request";

// Where one request's connection goes (the origin, or the proxy on the way), and how its
// failures read.
struct Route {
  std::optional<ProxySetting> proxy;
  Target target;
  std::chrono::milliseconds timeout{};

  std::string failure(DWORD error) const {
    return failure_text(error, target, proxy.has_value(), timeout);
  }
};

std::expected<Route, std::string> route_for(const UrlParts& url,
                                            std::chrono::milliseconds timeout) {
  auto proxy = proxy_for(url, platform::environment_variable);
  if (!proxy) return std::unexpected(proxy.error());
  if (*proxy && (*proxy)->scheme != "http") {
    return std::unexpected("Unsupported proxy scheme for '" + (*proxy)->scheme + "'");
  }
  Target target = *proxy ? Target{(*proxy)->host, (*proxy)->port}
                         : Target{std::string(without_brackets(url.host)), url.port};
  return Route{std::move(*proxy), std::move(target), timeout};
}

// One request of a redirect chain: where it goes and what it carries.
struct Hop {
  UrlParts url;
  std::string method;
  bool with_body = false;
  bool with_credentials = true;
};

std::expected<Hop, std::string> next_hop(const Hop& hop, int status, std::string_view location) {
  auto step = next_after_redirect(hop.url, hop.method, status, location);
  if (!step) return std::unexpected(step.error());
  auto next = parse_request_url(step->url);
  if (!next) return std::unexpected(next.error());
  const bool with_body = hop.with_body && step->keep_body && step->method == "POST";
  return Hop{std::move(*next), std::move(step->method), with_body,
             hop.with_credentials && step->keep_credentials};
}

// An open request handle with its exchange. Ending it closes the handle (cancelling whatever is
// pending) and waits, boundedly, for WinHTTP to let go; should the closing be slow to come,
// WinHTTP's own hold keeps the exchange until it does.
class Request {
 public:
  Request(HINTERNET handle, std::shared_ptr<Exchange> exchange)
      : handle_(handle), exchange_(std::move(exchange)) {}
  Request(Request&& other) noexcept
      : handle_(std::exchange(other.handle_, nullptr)), exchange_(std::move(other.exchange_)) {}
  Request& operator=(Request&&) = delete;
  ~Request() {
    if (!exchange_) return;
    bool close = false;
    {
      std::lock_guard lock(exchange_->mutex);
      close = !exchange_->closed_here;
      exchange_->closed_here = true;
    }
    if (close) WinHttpCloseHandle(handle_);
    std::unique_lock lock(exchange_->mutex);
    exchange_->changed.wait_for(lock, std::chrono::seconds(10), [&] { return exchange_->closing; });
  }

  HINTERNET handle() const { return handle_; }
  Exchange& exchange() const { return *exchange_; }
  // The value every callback of this request carries.
  DWORD_PTR context() const { return reinterpret_cast<DWORD_PTR>(exchange_.get()); }

  // Why a wait ended without what it waited for.
  std::string wait_failure(const Route& route) const {
    std::lock_guard lock(exchange_->mutex);
    if (!exchange_->certificate_failure.empty()) return exchange_->certificate_failure;
    if (!exchange_->failed) return timeout_failure_text(route.timeout);
    return route.failure(exchange_->error);
  }

 private:
  HINTERNET handle_;
  std::shared_ptr<Exchange> exchange_;
};

std::expected<Request, std::string> open_request(HINTERNET connection, const Hop& hop,
                                                 const Route& route, HCERTCHAINENGINE engine,
                                                 HCERTSTORE roots) {
  const std::wstring verb = to_wide(hop.method);
  const std::wstring path = widen_bytes(hop.url.target);
  Internet handle(WinHttpOpenRequest(connection, verb.c_str(), path.c_str(), nullptr,
                                     WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     WINHTTP_FLAG_SECURE));
  if (handle == nullptr) return std::unexpected(route.failure(GetLastError()));

  auto exchange = std::make_shared<Exchange>();
  exchange->engine = engine;
  exchange->roots = roots;
  exchange->host = std::string(without_brackets(hop.url.host));
  // Every callback of this request, from its creation to its closing, finds the exchange.
  DWORD_PTR context = reinterpret_cast<DWORD_PTR>(exchange.get());
  if (!WinHttpSetOption(handle.get(), WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
    // No callback can find the exchange: the handle closes on its own.
    return std::unexpected(std::string(kNotPreparedText));
  }
  exchange->held_by_winhttp = exchange;
  return Request(handle.release(), std::move(exchange));
}

// The request's own settings: trust is decided by verify_server, never by the Windows store;
// WinHTTP follows no redirect, keeps no cookie and answers no authentication challenge on its
// own; the proxy's credentials; socket limits within the deadline.
bool configure(HINTERNET handle, const Route& route, Steady::time_point deadline) {
  DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                   SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
  DWORD disabled =
      WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
  if (!WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security)) ||
      !WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled))) {
    return false;
  }
  if (route.proxy && !route.proxy->userinfo.empty()) {
    const std::string& userinfo = route.proxy->userinfo;
    const std::size_t colon = std::min(userinfo.find(':'), userinfo.size());
    std::wstring user = to_wide(percent_decoded(userinfo.substr(0, colon)));
    std::wstring password =
        to_wide(percent_decoded(userinfo.substr(std::min(colon + 1, userinfo.size()))));
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                          static_cast<DWORD>(user.size())) ||
        !WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                          static_cast<DWORD>(password.size()))) {
      return false;
    }
  }
  // The waits keep the deadlines; these only bound each socket operation as well.
  const int step_limit = static_cast<int>(millis_left(deadline));
  return WinHttpSetTimeouts(handle, step_limit, step_limit, step_limit, step_limit);
}

// The request's headers as one block; credentials stay with the origin they were given for.
std::wstring header_block(const std::vector<HttpHeader>& headers, bool with_credentials) {
  std::string block;
  for (const HttpHeader& header : headers) {
    if (!with_credentials && is_credential_header(header.name)) continue;
    block += header.name + ": " + header.value + "\r\n";
  }
  return widen_bytes(block);
}

// Sends the request and waits for the reply's head, both within the deadline; the reply's
// status once its server has been checked.
std::expected<DWORD, std::string> exchange_head(const Request& request, const std::wstring& headers,
                                                std::string_view body, const Route& route,
                                                Steady::time_point deadline) {
  Exchange& exchange = request.exchange();
  if (!WinHttpSendRequest(
          request.handle(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
          static_cast<DWORD>(headers.size()),
          body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
          static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), request.context())) {
    return std::unexpected(route.failure(GetLastError()));
  }
  if (!exchange.wait_until(deadline, [&] { return exchange.sent; })) {
    return std::unexpected(request.wait_failure(route));
  }
  if (!WinHttpReceiveResponse(request.handle(), nullptr)) {
    return std::unexpected(route.failure(GetLastError()));
  }
  if (!exchange.wait_until(deadline, [&] { return exchange.head; })) {
    return std::unexpected(request.wait_failure(route));
  }
  {
    // A request is never answered from a server that was not checked.
    std::lock_guard lock(exchange.mutex);
    if (!exchange.verified) return std::unexpected(std::string(kUnknownIssuerText));
  }
  DWORD status = 0;
  DWORD status_size = sizeof(status);
  if (!WinHttpQueryHeaders(request.handle(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::unexpected("Empty reply from server");
  }
  return status;
}

// The reply's Location, when it has one.
std::optional<std::string> location_of(HINTERNET handle) {
  DWORD size = 0;
  WinHttpQueryHeaders(handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                      WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return std::nullopt;
  std::wstring location(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                           location.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  location.resize(size / sizeof(wchar_t));
  return from_wide(location);
}

// The reply's body, read within a deadline of its own, or why it was not read in full.
std::expected<std::string, std::string> read_body(const Request& request, const Route& route) {
  Exchange& exchange = request.exchange();
  const HINTERNET handle = request.handle();
  const Steady::time_point deadline = Steady::now() + route.timeout;
  const int limit = static_cast<int>(millis_left(deadline));
  WinHttpSetTimeouts(handle, limit, limit, limit, limit);
  std::string received;
  std::string buffer;
  for (;;) {
    {
      std::lock_guard lock(exchange.mutex);
      exchange.data_available = false;
    }
    if (!WinHttpQueryDataAvailable(handle, nullptr)) {
      return std::unexpected(route.failure(GetLastError()));
    }
    if (!exchange.wait_until(deadline, [&] { return exchange.data_available; })) {
      return std::unexpected(request.wait_failure(route));
    }
    const DWORD available = exchange.bytes;
    if (available == 0) return received;
    if (received.size() + available > kMaxReplyBodyBytes) {
      return std::unexpected(too_large_failure_text());
    }
    buffer.resize(available);
    {
      std::lock_guard lock(exchange.mutex);
      exchange.read_done = false;
    }
    if (!WinHttpReadData(handle, buffer.data(), available, nullptr)) {
      return std::unexpected(route.failure(GetLastError()));
    }
    if (!exchange.wait_until(deadline, [&] { return exchange.read_done; })) {
      return std::unexpected(request.wait_failure(route));
    }
    received.append(buffer.data(), std::min<std::size_t>(exchange.bytes, buffer.size()));
  }
}

HttpReply reply_to(const HttpRequest& sent, const Request& request, const Route& route,
                   DWORD status) {
  HttpReply reply;
  reply.status = static_cast<std::uint16_t>(std::min<DWORD>(status, 65535));
  if (sent.body_policy == BodyPolicy::only_200 && status != 200) {
    // The exchange ends with the head: the body is never received.
    reply.body_complete = false;
    reply.body_error = std::string(kBodyNotReadText);
    return reply;
  }
  auto body = read_body(request, route);
  if (body) {
    reply.body = std::move(*body);
  } else {
    reply.body_complete = false;
    reply.body_error = std::move(body.error());
  }
  return reply;
}

// A WinHTTP session of the client: direct, or through one named proxy. The proxy is a session
// setting (not every WinHTTP honours it per request).
Internet open_session(const std::wstring& proxy) {
  Internet session(proxy.empty()
                       ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)
                       : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                     WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC));
  if (session == nullptr) return nullptr;
  const DWORD notifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                              WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_HANDLES;
  if (WinHttpSetStatusCallback(session.get(), on_status, notifications, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    return nullptr;
  }
  return session;
}

}  // namespace

// Declared in this order so that they close in the reverse one: the sessions before the chain
// engine, the engine before the roots it reads.
struct HttpClient::Handles {
  CertificateStore roots;
  ChainEngine engine;
  Internet session;  // direct
  std::wstring proxy_name;
  Internet proxy_session;  // through proxy_name

  // The session a request on this route goes through; null when it could not be opened.
  HINTERNET session_for(const Route& route) {
    if (!route.proxy) return session.get();
    std::wstring name = to_wide(route.proxy->host + ":" + std::to_string(route.proxy->port));
    if (proxy_session == nullptr || proxy_name != name) {
      proxy_session.reset();
      proxy_name = std::move(name);
      proxy_session = open_session(proxy_name);
    }
    return proxy_session.get();
  }
};

HttpClient::HttpClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> HttpClient::create(const DeploymentValues& deployment) {
  auto handles = std::make_unique<Handles>();
  handles->roots.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (handles->roots == nullptr) return std::unexpected("could not make the certificate store");
  const std::string pem = trusted_roots_pem(deployment);
  constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
  for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string::npos) break;
    const std::string block = pem.substr(at, end + kEnd.size() - at);
    at = end + kEnd.size();
    DWORD der_size = 0;
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &der_size, nullptr, nullptr)) {
      continue;
    }
    std::string der(der_size, '\0');
    if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                              &der_size, nullptr, nullptr)) {
      continue;
    }
    // A root that the system cannot read is left out; the others still count.
    CertAddEncodedCertificateToStore(handles->roots.get(), X509_ASN_ENCODING,
                                     reinterpret_cast<const BYTE*>(der.data()), der_size,
                                     CERT_STORE_ADD_USE_EXISTING, nullptr);
  }
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The Windows 7 layout, the first with an exclusive root: every later system (and Wine) takes
  // it, while not all of them take the size with the flags that came after.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
  config.hExclusiveRoot = handles->roots.get();
  HCERTCHAINENGINE engine = nullptr;
  if (!CertCreateCertificateChainEngine(&config, &engine)) {
    return std::unexpected("could not make the certificate chain engine: " +
                           error_text(GetLastError()));
  }
  handles->engine.reset(engine);
  // No agent name: nothing identifies the program unless a request says so.
  handles->session = open_session({});
  if (handles->session == nullptr) {
    return std::unexpected("could not initialise the HTTP library: " + error_text(GetLastError()));
  }
  return HttpClient(std::move(handles));
}

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request) {
  if (auto refused = unsafe_header_failure(request)) return std::unexpected(std::move(*refused));
  auto first = parse_request_url(request.url);
  if (!first) return std::unexpected(first.error());
  const std::string method = request.method == "POST" ? "POST" : "GET";
  Hop hop{std::move(*first), method, method == "POST", true};
  const Steady::time_point head_deadline = Steady::now() + request.timeout;

  for (int redirects = 0;; ++redirects) {
    auto route = route_for(hop.url, request.timeout);
    if (!route) return std::unexpected(route.error());
    const HINTERNET session = handles_->session_for(*route);
    if (session == nullptr) return std::unexpected(std::string(kNotPreparedText));
    const std::wstring host = to_wide(without_brackets(hop.url.host));
    const Internet connection(WinHttpConnect(session, host.c_str(), hop.url.port, 0));
    if (connection == nullptr) return std::unexpected(route->failure(GetLastError()));
    auto opened =
        open_request(connection.get(), hop, *route, handles_->engine.get(), handles_->roots.get());
    if (!opened) return std::unexpected(opened.error());
    if (!configure(opened->handle(), *route, head_deadline)) {
      return std::unexpected(std::string(kNotPreparedText));
    }
    const std::string_view body =
        hop.with_body ? std::string_view(request.body) : std::string_view();
    auto status = exchange_head(*opened, header_block(request.headers, hop.with_credentials), body,
                                *route, head_deadline);
    if (!status) return std::unexpected(status.error());
    if (is_followed_redirect(static_cast<int>(*status))) {
      if (const auto location = location_of(opened->handle())) {
        if (redirects >= kMaxRedirects) return std::unexpected(too_many_redirects_text());
        auto next = next_hop(hop, static_cast<int>(*status), *location);
        if (!next) return std::unexpected(next.error());
        hop = std::move(*next);
        continue;  // the request closes before the next one opens
      }
    }
    return reply_to(request, *opened, *route, *status);
  }
}

}  // namespace qv::net
