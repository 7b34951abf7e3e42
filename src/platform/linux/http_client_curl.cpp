// The libcurl half of the HTTP client (every platform where libcurl is at hand); the rules it
// shares with the WinHTTP half live in http_rules.cpp.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "platform/linux/root_store.h"

namespace qv::net {
namespace {

using Steady = std::chrono::steady_clock;

void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

// State of one exchange, shared with curl's callbacks.
struct Transfer {
  CURL* easy = nullptr;
  BodyPolicy policy = BodyPolicy::always;
  std::chrono::milliseconds timeout{0};
  Steady::time_point body_deadline{};
  bool head_done = false;          // the final reply's head has arrived
  bool saw_location = false;       // in the head being received
  bool stopped_by_policy = false;  // body not wanted
  bool too_large = false;
  long status = 0;
  std::string body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (starts_with_ci(line, "HTTP/")) {
    t.saw_location = false;
  } else if (starts_with_ci(line, "location:")) {
    t.saw_location = true;
  } else if (line == "\r\n" || line == "\n") {
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return length;                                   // interim reply
    if (code >= 300 && code < 400 && t.saw_location) return length;  // a redirect to follow
    t.head_done = true;
    t.status = code;
    t.body_deadline = Steady::now() + t.timeout;
    if (t.policy == BodyPolicy::only_200 && code != 200) {
      t.stopped_by_policy = true;
      return 0;  // ends the exchange here; the body is never received
    }
  }
  return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!t.head_done) return length;  // body of a redirect being followed
  if (t.body.size() + length > kMaxReplyBodyBytes) {
    t.too_large = true;
    return 0;
  }
  t.body.append(data, length);
  return length;
}

struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() { curl_slist_free_all(list); }
  bool add(const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next == nullptr) return false;
    list = next;
    return true;
  }
};

}  // namespace

struct HttpClient::Handles {
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  std::string roots;
  x509_store_st* root_store = nullptr;  // shared, parsed once per process
  ~Handles() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (multi != nullptr) curl_multi_cleanup(multi);
  }
};

HttpClient::HttpClient(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<HttpClient, std::string> HttpClient::create(const DeploymentValues& deployment) {
  global_init_once();
  auto handles = std::make_unique<Handles>();
  handles->easy = curl_easy_init();
  handles->multi = curl_multi_init();
  if (handles->easy == nullptr || handles->multi == nullptr) {
    return std::unexpected("could not initialise the HTTP library");
  }
  handles->roots = trusted_roots_pem(deployment);
  handles->root_store = shared_root_store(handles->roots);
  if (handles->root_store == nullptr) return std::unexpected("could not load the trusted roots");
  return HttpClient(std::move(handles));
}

std::expected<HttpReply, std::string> HttpClient::send(const HttpRequest& request) {
  CURL* easy = handles_->easy;
  curl_easy_reset(easy);

  if (auto refused = unsafe_header_failure(request)) return std::unexpected(std::move(*refused));
  HeaderList headers;
  for (const HttpHeader& header : request.headers) {
    if (!headers.add(header.name + ": " + header.value)) return std::unexpected("out of memory");
  }
  const bool post = request.method == "POST";
  // No "Expect: 100-continue" round trip for a body.
  if (post && !headers.add("Expect:")) return std::unexpected("out of memory");

  Transfer transfer;
  transfer.easy = easy;
  transfer.policy = request.body_policy;
  transfer.timeout = request.timeout;
  char error_text[CURL_ERROR_SIZE] = {};

  curl_blob roots{handles_->roots.data(), handles_->roots.size(), CURL_BLOB_COPY};
  bool ok = true;
  auto set = [&ok](CURLcode code) { ok = ok && code == CURLE_OK; };
  set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L));
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https"));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects)));
  // Credentials in custom headers stay with the host they were meant for.
  set(curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L));
  // Only the compiled-in roots: never the system's bundle or folder. The server's roots come as
  // a store parsed once, put into each connection's TLS context.
  set(curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, trust_only_store));
  set(curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, handles_->root_store));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr));
  set(curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO_BLOB, &roots));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  set(curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L));
  set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(std::max<std::int64_t>(request.timeout.count(), 1))));
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list));
  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer));
  if (post) {
    set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size())));
    set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data()));
  } else {
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  }
  if (!ok) return std::unexpected("could not prepare the request");

  CURLM* multi = handles_->multi;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    return std::unexpected("could not start the request");
  }
  const Steady::time_point head_deadline = Steady::now() + request.timeout;
  bool timed_out = false;
  std::string multi_failure;
  for (;;) {
    int running = 0;
    const CURLMcode step = curl_multi_perform(multi, &running);
    if (step != CURLM_OK) {
      multi_failure = curl_multi_strerror(step);
      break;
    }
    if (running == 0) break;
    const auto now = Steady::now();
    const auto deadline = transfer.head_done ? transfer.body_deadline : head_deadline;
    if (now >= deadline) {
      timed_out = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int wait_ms = static_cast<int>(std::clamp<std::int64_t>(left.count(), 1, 100));
    if (curl_multi_poll(multi, nullptr, 0, wait_ms, nullptr) != CURLM_OK) {
      multi_failure = "waiting for the connection failed";
      break;
    }
  }
  CURLcode result = CURLE_OK;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
  }
  curl_multi_remove_handle(multi, easy);

  std::string failure;
  if (!multi_failure.empty()) {
    failure = multi_failure;
  } else if (timed_out) {
    failure = timeout_failure_text(request.timeout);
  } else if (transfer.too_large) {
    failure = too_large_failure_text();
  } else if (result != CURLE_OK && !transfer.stopped_by_policy) {
    failure = error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(result);
  }

  if (!transfer.head_done) {
    if (!failure.empty()) return std::unexpected(failure);
    // A final reply that curl did not follow although it named a new address.
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (code == 0) return std::unexpected("no reply");
    transfer.status = code;
  }
  HttpReply reply;
  reply.status = static_cast<std::uint16_t>(std::clamp<long>(transfer.status, 0, 65535));
  if (transfer.stopped_by_policy) {
    reply.body_complete = false;
    reply.body_error = std::string(kBodyNotReadText);
  } else if (!failure.empty()) {
    reply.body_complete = false;
    reply.body_error = failure;
  } else {
    reply.body = std::move(transfer.body);
  }
  return reply;
}

}  // namespace qv::net
