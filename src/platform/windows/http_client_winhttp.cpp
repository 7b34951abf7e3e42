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
#include <mutex>

#include "net/http_client.h"
#include "platform/environment.h"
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

struct Internet {
  HINTERNET handle = nullptr;
  Internet() = default;
  explicit Internet(HINTERNET h) : handle(h) {}
  Internet(const Internet&) = delete;
  Internet& operator=(const Internet&) = delete;
  ~Internet() {
    if (handle != nullptr) WinHttpCloseHandle(handle);
  }
};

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
  bool abandoned = false;    // the sender stopped waiting: the callback frees the exchange
  DWORD error = 0;
  DWORD bytes = 0;
  std::string certificate_failure;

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
    bool free_it = false;
    {
      std::lock_guard lock(exchange->mutex);
      exchange->closing = true;
      free_it = exchange->abandoned;
    }
    if (free_it) {
      delete exchange;
    } else {
      exchange->changed.notify_all();
    }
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

// A WinHTTP session of the client: direct, or through one named proxy. The proxy is a session
// setting (not every WinHTTP honours it per request).
HINTERNET open_session(const std::wstring& proxy) {
  HINTERNET session =
      proxy.empty() ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)
                    : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.c_str(),
                                  WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
  if (session == nullptr) return nullptr;
  const DWORD notifications = WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS |
                              WINHTTP_CALLBACK_FLAG_SEND_REQUEST | WINHTTP_CALLBACK_FLAG_HANDLES;
  if (WinHttpSetStatusCallback(session, on_status, notifications, 0) ==
      WINHTTP_INVALID_STATUS_CALLBACK) {
    WinHttpCloseHandle(session);
    return nullptr;
  }
  return session;
}

}  // namespace

struct HttpClient::Handles {
  HINTERNET session = nullptr;  // direct
  std::wstring proxy_name;
  HINTERNET proxy_session = nullptr;  // through proxy_name
  HCERTSTORE roots = nullptr;
  HCERTCHAINENGINE engine = nullptr;
  ~Handles() {
    if (proxy_session != nullptr) WinHttpCloseHandle(proxy_session);
    if (session != nullptr) WinHttpCloseHandle(session);
    if (engine != nullptr) CertFreeCertificateChainEngine(engine);
    if (roots != nullptr) CertCloseStore(roots, 0);
  }
};

HttpClient::HttpClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> HttpClient::create(const DeploymentValues& deployment) {
  auto handles = std::make_unique<Handles>();
  handles->roots = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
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
    CertAddEncodedCertificateToStore(handles->roots, X509_ASN_ENCODING,
                                     reinterpret_cast<const BYTE*>(der.data()), der_size,
                                     CERT_STORE_ADD_USE_EXISTING, nullptr);
  }
  CERT_CHAIN_ENGINE_CONFIG config{};
  // The Windows 7 layout, the first with an exclusive root: every later system (and Wine) takes
  // it, while not all of them take the size with the flags that came after.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
  config.hExclusiveRoot = handles->roots;
  if (!CertCreateCertificateChainEngine(&config, &handles->engine)) {
    return std::unexpected("could not make the certificate chain engine: " +
                           error_text(GetLastError()));
  }
  // No agent name: nothing identifies the program unless a request says so.
  handles->session = open_session({});
  if (handles->session == nullptr) {
    return std::unexpected("could not initialise the HTTP library: " + error_text(GetLastError()));
  }
  return HttpClient(std::move(handles));
}

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request) {
  for (const HttpHeader& header : request.headers) {
    // Nothing is sent when a header would not arrive exactly as given.
    if (!is_header_name_safe(header.name) || !is_header_value_safe(header.value)) {
      return std::unexpected(header_refused_text(header.name));
    }
  }
  auto first = parse_request_url(request.url);
  if (!first) return std::unexpected(first.error());

  UrlParts url = std::move(*first);
  std::string method = request.method == "POST" ? "POST" : "GET";
  bool with_body = method == "POST";
  bool with_credentials = true;
  const Steady::time_point head_deadline = Steady::now() + request.timeout;

  for (int redirects = 0;; ++redirects) {
    auto proxy = proxy_for(url, platform::environment_variable);
    if (!proxy) return std::unexpected(proxy.error());
    if (*proxy && (*proxy)->scheme != "http") {
      return std::unexpected("Unsupported proxy scheme for '" + (*proxy)->scheme + "'");
    }
    const Target target = *proxy ? Target{(*proxy)->host, (*proxy)->port}
                                 : Target{std::string(without_brackets(url.host)), url.port};

    HINTERNET session = handles_->session;
    if (*proxy) {
      const std::wstring name = to_wide((*proxy)->host + ":" + std::to_string((*proxy)->port));
      if (handles_->proxy_session == nullptr || handles_->proxy_name != name) {
        if (handles_->proxy_session != nullptr) WinHttpCloseHandle(handles_->proxy_session);
        handles_->proxy_name = name;
        handles_->proxy_session = open_session(name);
      }
      session = handles_->proxy_session;
      if (session == nullptr) return std::unexpected("could not prepare the request");
    }
    const std::wstring host = to_wide(without_brackets(url.host));
    Internet connection(WinHttpConnect(session, host.c_str(), url.port, 0));
    if (connection.handle == nullptr) {
      return std::unexpected(
          failure_text(GetLastError(), target, proxy->has_value(), request.timeout));
    }
    const std::wstring verb = to_wide(method);
    const std::wstring path = widen_bytes(url.target);
    HINTERNET handle =
        WinHttpOpenRequest(connection.handle, verb.c_str(), path.c_str(), nullptr,
                           WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (handle == nullptr) {
      return std::unexpected(
          failure_text(GetLastError(), target, proxy->has_value(), request.timeout));
    }

    auto* shared = new Exchange;
    Exchange& exchange = *shared;
    exchange.engine = handles_->engine;
    exchange.roots = handles_->roots;
    exchange.host = std::string(without_brackets(url.host));
    // Every callback of this request, from its creation to its closing, finds the exchange.
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(shared);
    if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context))) {
      WinHttpCloseHandle(handle);
      delete shared;
      return std::unexpected("could not prepare the request");
    }
    // Closes the request (cancelling whatever is pending) and lets go of the exchange once
    // WinHTTP has; should its closing be slow to come, the callback frees the exchange instead.
    auto close_request = [shared, handle] {
      bool close = false;
      {
        std::lock_guard lock(shared->mutex);
        close = !shared->closed_here;
        shared->closed_here = true;
      }
      if (close) WinHttpCloseHandle(handle);
      bool closed = false;
      {
        std::unique_lock lock(shared->mutex);
        closed = shared->changed.wait_for(lock, std::chrono::seconds(10),
                                          [shared] { return shared->closing; });
        if (!closed) shared->abandoned = true;
      }
      if (closed) delete shared;
    };
    struct CloseOnExit {
      decltype(close_request)& close;
      ~CloseOnExit() { close(); }
    } close_on_exit{close_request};

    // Trust is decided by verify_server, never by the Windows store; WinHTTP follows no
    // redirect, keeps no cookie and answers no authentication challenge on its own.
    DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_CERT_DATE_INVALID |
                     SECURITY_FLAG_IGNORE_CERT_CN_INVALID | SECURITY_FLAG_IGNORE_CERT_WRONG_USAGE;
    DWORD disabled =
        WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_AUTHENTICATION;
    bool ok = WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security));
    ok =
        ok && WinHttpSetOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof(disabled));
    if (ok && *proxy) {
      if (!(*proxy)->userinfo.empty()) {
        const std::string& userinfo = (*proxy)->userinfo;
        const std::size_t colon = std::min(userinfo.find(':'), userinfo.size());
        std::wstring user = to_wide(percent_decoded(userinfo.substr(0, colon)));
        std::wstring password =
            to_wide(percent_decoded(userinfo.substr(std::min(colon + 1, userinfo.size()))));
        ok = WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_USERNAME, user.data(),
                              static_cast<DWORD>(user.size())) &&
             WinHttpSetOption(handle, WINHTTP_OPTION_PROXY_PASSWORD, password.data(),
                              static_cast<DWORD>(password.size()));
      }
    }
    // The waits below keep the deadlines; these only bound each socket operation as well.
    const int step_limit = static_cast<int>(millis_left(head_deadline));
    ok = ok && WinHttpSetTimeouts(handle, step_limit, step_limit, step_limit, step_limit);
    if (!ok) return std::unexpected("could not prepare the request");

    std::string header_block;
    for (const HttpHeader& header : request.headers) {
      // Credentials stay with the origin they were given for.
      if (!with_credentials && is_credential_header(header.name)) continue;
      header_block += header.name + ": " + header.value + "\r\n";
    }
    const std::wstring headers = widen_bytes(header_block);
    const std::string_view body = with_body ? std::string_view(request.body) : std::string_view();

    if (!WinHttpSendRequest(
            handle, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            static_cast<DWORD>(headers.size()),
            body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data()),
            static_cast<DWORD>(body.size()), static_cast<DWORD>(body.size()), context)) {
      return std::unexpected(
          failure_text(GetLastError(), target, proxy->has_value(), request.timeout));
    }
    auto head_failure = [&]() -> std::string {
      std::lock_guard lock(exchange.mutex);
      if (!exchange.certificate_failure.empty()) return exchange.certificate_failure;
      if (!exchange.failed) return timeout_failure_text(request.timeout);
      return failure_text(exchange.error, target, proxy->has_value(), request.timeout);
    };
    if (!exchange.wait_until(head_deadline, [&] { return exchange.sent; })) {
      const std::string failure = head_failure();
      return std::unexpected(failure);
    }
    if (!WinHttpReceiveResponse(handle, nullptr)) {
      return std::unexpected(
          failure_text(GetLastError(), target, proxy->has_value(), request.timeout));
    }
    if (!exchange.wait_until(head_deadline, [&] { return exchange.head; })) {
      const std::string failure = head_failure();
      return std::unexpected(failure);
    }
    {
      // A request is never answered from a server that was not checked.
      std::lock_guard lock(exchange.mutex);
      if (!exchange.verified) return std::unexpected(std::string(kUnknownIssuerText));
    }

    DWORD status = 0;
    DWORD status_size = sizeof(status);
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &status_size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return std::unexpected("Empty reply from server");
    }
    if (is_followed_redirect(static_cast<int>(status))) {
      DWORD location_size = 0;
      WinHttpQueryHeaders(handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                          WINHTTP_NO_OUTPUT_BUFFER, &location_size, WINHTTP_NO_HEADER_INDEX);
      if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && location_size > 0) {
        std::wstring location(location_size / sizeof(wchar_t), L'\0');
        if (WinHttpQueryHeaders(handle, WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX,
                                location.data(), &location_size, WINHTTP_NO_HEADER_INDEX)) {
          location.resize(location_size / sizeof(wchar_t));
          if (redirects >= kMaxRedirects) return std::unexpected(too_many_redirects_text());
          auto step =
              next_after_redirect(url, method, static_cast<int>(status), from_wide(location));
          if (!step) return std::unexpected(step.error());
          auto next = parse_request_url(step->url);
          if (!next) return std::unexpected(next.error());
          url = std::move(*next);
          method = step->method;
          with_body = with_body && step->keep_body && method == "POST";
          with_credentials = with_credentials && step->keep_credentials;
          continue;  // close_on_exit lets go of this request first
        }
      }
    }

    HttpReply reply;
    reply.status = static_cast<std::uint16_t>(std::min<DWORD>(status, 65535));
    if (request.body_policy == BodyPolicy::only_200 && status != 200) {
      // The exchange ends with the head: the body is never received.
      reply.body_complete = false;
      reply.body_error = std::string(kBodyNotReadText);
      return reply;
    }
    const Steady::time_point body_deadline = Steady::now() + request.timeout;
    const int body_limit = static_cast<int>(millis_left(body_deadline));
    WinHttpSetTimeouts(handle, body_limit, body_limit, body_limit, body_limit);
    std::string received;
    std::string failure;
    std::string buffer;
    for (;;) {
      {
        std::lock_guard lock(exchange.mutex);
        exchange.data_available = false;
      }
      if (!WinHttpQueryDataAvailable(handle, nullptr)) {
        failure = failure_text(GetLastError(), target, proxy->has_value(), request.timeout);
        break;
      }
      if (!exchange.wait_until(body_deadline, [&] { return exchange.data_available; })) {
        failure = head_failure();
        break;
      }
      const DWORD available = exchange.bytes;
      if (available == 0) break;
      if (received.size() + available > kMaxReplyBodyBytes) {
        failure = too_large_failure_text();
        break;
      }
      buffer.resize(available);
      {
        std::lock_guard lock(exchange.mutex);
        exchange.read_done = false;
      }
      if (!WinHttpReadData(handle, buffer.data(), available, nullptr)) {
        failure = failure_text(GetLastError(), target, proxy->has_value(), request.timeout);
        break;
      }
      if (!exchange.wait_until(body_deadline, [&] { return exchange.read_done; })) {
        failure = head_failure();
        break;
      }
      received.append(buffer.data(), std::min<std::size_t>(exchange.bytes, buffer.size()));
    }
    if (!failure.empty()) {
      reply.body_complete = false;
      reply.body_error = failure;
    } else {
      reply.body = std::move(received);
    }
    return reply;
  }
}

}  // namespace qv::net
