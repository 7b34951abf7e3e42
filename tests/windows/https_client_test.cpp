// The WinHTTP half of the HTTP client against the local HTTPS services (qv-test-services, started
// by scripts/windows-tests.sh with this build's test authority): two trusted origins and one
// whose certificate an unknown authority signed.

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/json.h"
#include "platform/environment.h"
#include "platform/http_client.h"

namespace qv::net {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string service(const char* variable) {
  return platform::environment_variable(variable).value_or("");
}

HttpClient make_client(const DeploymentValues& values = DeploymentValues::compiled_in()) {
  auto client = HttpClient::create(values);
  EXPECT_TRUE(client.has_value()) << client.error();
  return std::move(*client);
}

// Scripts and reads back one local service through its control requests.
class Service {
 public:
  explicit Service(std::string origin) : origin_(std::move(origin)) {
    if (!origin_.empty()) control("POST", "reset");
  }
  const std::string& origin() const { return origin_; }

  void script(const Json& rule) { control("POST", "script", to_wire(rule)); }
  void reset() { control("POST", "reset"); }
  Json requests() { return Json::parse(control("GET", "requests")); }

 private:
  // The service answers as soon as the machine lets it; the limit only stops a hang.
  std::string control(const std::string& method, const std::string& what, std::string body = "{}") {
    auto reply = make_client().send({.method = method,
                                     .url = origin_ + "/_control/" + what,
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = method == "POST" ? body : std::string(),
                                     .timeout = 120s});
    EXPECT_TRUE(reply && reply->status == 200)
        << what << ": " << (reply ? reply->body : reply.error());
    return reply ? reply->body : std::string("[]");
  }
  std::string origin_;
};

std::optional<std::string> header_of(const Json& request, std::string_view name) {
  for (const Json& header : request["headers"]) {
    if (header[0].get<std::string>() == name) return header[1].get<std::string>();
  }
  return std::nullopt;
}

class HttpsClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (service("QV_WIN_SERVICE_A").empty()) {
      GTEST_SKIP() << "no local HTTPS services (scripts/windows-tests.sh starts them)";
    }
  }
  Service a_{service("QV_WIN_SERVICE_A")};
  Service b_{service("QV_WIN_SERVICE_B")};
  std::string untrusted_ = service("QV_WIN_SERVICE_UNTRUSTED");
};

TEST_F(HttpsClient, SendsExactlyTheGivenHeadersAndBody) {
  a_.script({{"status", 201}, {"body", R"({"ok":true})"}});
  auto reply = make_client().send({.method = "POST",
                                   .url = a_.origin() + "/a/b?x=1",
                                   .headers = {{"Content-Type", "text/plain"}, {"X-One", "1"}},
                                   .body = "a=b&c=d",
                                   .timeout = 30s});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  EXPECT_TRUE(reply->body_complete);
  const Json seen = a_.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["method"], "POST");
  EXPECT_EQ(seen[0]["target"], "/a/b?x=1");
  EXPECT_EQ(seen[0]["body"], "a=b&c=d");
  EXPECT_EQ(header_of(seen[0], "Content-Type"), "text/plain");
  EXPECT_EQ(header_of(seen[0], "X-One"), "1");
  // Nothing identifies the program unless the caller says so.
  EXPECT_EQ(header_of(seen[0], "User-Agent"), std::nullopt);
}

TEST_F(HttpsClient, BodyPolicyDecidesWhichBodiesAreRead) {
  struct Case {
    int status;
    BodyPolicy policy;
    bool read;
  };
  for (const Case& c :
       {Case{200, BodyPolicy::only_200, true}, Case{401, BodyPolicy::only_200, false},
        Case{500, BodyPolicy::only_200, false}, Case{404, BodyPolicy::always, true},
        Case{503, BodyPolicy::always, true}}) {
    SCOPED_TRACE(c.status);
    a_.reset();
    a_.script({{"status", c.status}, {"body", "payload"}});
    auto reply = make_client().send(
        {.method = "GET", .url = a_.origin() + "/", .timeout = 30s, .body_policy = c.policy});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body_complete, c.read);
    EXPECT_EQ(reply->body, c.read ? "payload" : "");
  }
}

TEST_F(HttpsClient, NoReplyIsAFailureWithTheClientsText) {
  struct Case {
    const char* name;
    Json rule;
    std::string url;
    const char* text;
    std::chrono::milliseconds timeout = 30s;
  };
  const std::string origin = a_.origin();
  const std::vector<Case> cases = {
      {"certificate from an unknown authority", Json::object(), untrusted_ + "/", "certificate"},
      {"connection dropped", {{"drop", true}}, origin + "/", ""},
      {"reply later than the time-out", {{"delay_ms", 3000}}, origin + "/", "timed out", 1s},
      {"plain http address", Json::object(), "http://127.0.0.1:1/", "not supported"},
      {"redirect to plain http",
       {{"status", 302}, {"headers", {{"Location", "http://127.0.0.1:1/x"}}}},
       origin + "/",
       "\"http\""},
      {"redirect loop",
       {{"status", 302}, {"headers", {{"Location", "/loop"}}}, {"times", 0}},
       origin + "/loop",
       "edirect"},
      {"not an address", Json::object(), "no scheme at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a_.reset();
    a_.script(c.rule);
    auto reply = make_client().send({.method = "GET", .url = c.url, .timeout = c.timeout});
    ASSERT_FALSE(reply) << "status " << reply->status;
    EXPECT_THAT(reply.error(), HasSubstr(c.text));
    EXPECT_FALSE(reply.error().empty());
  }
}

TEST_F(HttpsClient, SlowOrHugeBodyIsCutOffAfterTheHead) {
  struct Case {
    const char* name;
    Json rule;
  };
  for (const Case& c :
       {Case{"one byte every 500 ms", {{"body", std::string(30, 'x')}, {"trickle_ms", 500}}},
        Case{"body beyond the size limit", {{"body", std::string(kMaxReplyBodyBytes + 1, 'x')}}}}) {
    SCOPED_TRACE(c.name);
    a_.reset();
    a_.script(c.rule);
    auto reply = make_client().send({.method = "GET", .url = a_.origin() + "/", .timeout = 4s});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->body_complete);
    EXPECT_TRUE(reply->body.empty());
    EXPECT_FALSE(reply->body_error.empty());
  }
}

TEST_F(HttpsClient, TheTimeOutStartsAgainForTheBody) {
  // The head arrives after 2 s and the body takes another 3 s: each fits a 4 s limit.
  a_.script({{"body", "abc"}, {"delay_ms", 2000}, {"trickle_ms", 1000}});
  auto reply = make_client().send({.method = "GET", .url = a_.origin() + "/", .timeout = 4s});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->body_complete) << reply->body_error;
  EXPECT_EQ(reply->body, "abc");
}

TEST_F(HttpsClient, FollowsRedirectsButKeepsCredentialsOnTheirHost) {
  const std::string b_port = b_.origin().substr(b_.origin().rfind(':') + 1);
  a_.script({{"path", "/old"}, {"status", 301}, {"headers", {{"Location", "/new"}}}});
  // Another host name (same machine, other port): followed without the credentials; a POST
  // that meets a 307 stays a POST with its body.
  a_.script({{"path", "/new"},
             {"status", 307},
             {"headers", {{"Location", "https://localhost:" + b_port + "/far"}}}});
  b_.script({{"status", 200}, {"body", "arrived"}});
  auto reply = make_client().send({.method = "GET",
                                   .url = a_.origin() + "/old",
                                   .headers = {{"Authorization", "Bearer sk-secret"}},
                                   .timeout = 30s});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "arrived");
  const Json at_a = a_.requests();
  ASSERT_EQ(at_a.size(), 2u);
  for (const Json& request : at_a) {
    EXPECT_EQ(header_of(request, "Authorization"), "Bearer sk-secret") << request["path"];
  }
  const Json at_b = b_.requests();
  ASSERT_EQ(at_b.size(), 1u);
  EXPECT_EQ(at_b[0]["path"], "/far");
  EXPECT_EQ(header_of(at_b[0], "Authorization"), std::nullopt);

  // A POST redirected by 302 continues as a GET without its body.
  a_.reset();
  b_.reset();
  a_.script({{"path", "/form"}, {"status", 302}, {"headers", {{"Location", "/done"}}}});
  a_.script({{"path", "/done"}, {"body", "ok"}});
  reply = make_client().send(
      {.method = "POST", .url = a_.origin() + "/form", .body = "a=1", .timeout = 30s});
  ASSERT_TRUE(reply) << reply.error();
  const Json seen = a_.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1]["method"], "GET");
  EXPECT_EQ(seen[1]["body"], "");
}

TEST_F(HttpsClient, HeaderThatCannotTravelUnchangedSendsNothing) {
  for (std::string value : {std::string("sk-a\r\nX-Injected: 1"), std::string("sk-a\0b", 6)}) {
    auto reply = make_client().send({.method = "POST",
                                     .url = a_.origin() + "/",
                                     .headers = {{"Authorization", "Bearer " + value}},
                                     .timeout = 30s});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().find("sk-"), std::string::npos) << reply.error();
  }
  EXPECT_TRUE(a_.requests().empty());
}

TEST_F(HttpsClient, TrustsOnlyTheConfiguredAuthorities) {
  auto reaches = [](const DeploymentValues& values, const std::string& origin) {
    return make_client(values)
        .send({.method = "GET", .url = origin + "/", .timeout = 30s})
        .has_value();
  };
  // The public roots alone do not know the test authority, whatever the system trusts.
  EXPECT_FALSE(reaches(DeploymentValues{}, a_.origin()));
  EXPECT_TRUE(reaches(DeploymentValues::compiled_in(), a_.origin()));
  EXPECT_FALSE(reaches(DeploymentValues::compiled_in(), untrusted_));
  DeploymentValues nothing;
  nothing.ca_replaces_roots = true;
  EXPECT_FALSE(reaches(nothing, a_.origin()));
}

TEST_F(HttpsClient, UsesTheProxyFromTheEnvironment) {
  a_.script({{"times", 0}});
  struct Variable {
    const wchar_t* name;
    const wchar_t* value;
  };
  auto set = [](std::initializer_list<Variable> variables) {
    for (const wchar_t* name :
         {L"https_proxy", L"HTTPS_PROXY", L"all_proxy", L"ALL_PROXY", L"no_proxy", L"NO_PROXY"}) {
      ::SetEnvironmentVariableW(name, nullptr);
    }
    for (const Variable& v : variables) ::SetEnvironmentVariableW(v.name, v.value);
  };
  auto reaches = [&] {
    return make_client()
        .send({.method = "GET", .url = a_.origin() + "/", .timeout = 30s})
        .has_value();
  };
  // A proxy that refuses the connection: the request never reaches the service.
  set({{L"HTTPS_PROXY", L"http://127.0.0.1:1"}});
  EXPECT_FALSE(reaches());
  set({{L"ALL_PROXY", L"127.0.0.1:1"}});
  EXPECT_FALSE(reaches());
  set({{L"HTTPS_PROXY", L"http://127.0.0.1:1"}, {L"NO_PROXY", L"127.0.0.1"}});
  EXPECT_TRUE(reaches());
  set({});
  EXPECT_TRUE(reaches());
  EXPECT_EQ(a_.requests().size(), 2u);
}

}  // namespace
}  // namespace qv::net
