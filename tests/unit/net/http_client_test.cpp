#include "platform/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/net/net_fixture.h"

namespace qv::net {
namespace {

using namespace std::chrono_literals;
using qv::testing::ScriptedReply;
using qv::testing::ScriptedServer;
using ::testing::HasSubstr;

HttpClient make_client(const DeploymentValues& values = qv::testing::local_deployment()) {
  auto client = HttpClient::create(values);
  EXPECT_TRUE(client.has_value());
  return std::move(*client);
}

TEST(HttpClient, SendsExactlyTheGivenHeadersAndBody) {
  auto server = qv::testing::trusted_service();
  server->reply({.status = 201, .body = R"({"ok":true})"});
  HttpRequest request{.method = "POST",
                      .url = server->origin() + "/a/b?x=1",
                      .headers = {{"Content-Type", "text/plain"}, {"X-One", "1"}},
                      .body = "a=b&c=d",
                      .timeout = 30s};
  auto reply = make_client().send(request);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(reply->body, R"({"ok":true})");
  EXPECT_TRUE(reply->body_complete);

  const auto seen = server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/a/b?x=1");
  EXPECT_EQ(seen[0].body, "a=b&c=d");
  ASSERT_NE(seen[0].header("Content-Type"), nullptr);
  EXPECT_EQ(*seen[0].header("Content-Type"), "text/plain");
  EXPECT_EQ(*seen[0].header("X-One"), "1");
  // Nothing identifies the program unless the caller says so, and no 100-continue round trip.
  EXPECT_EQ(seen[0].header("User-Agent"), nullptr);
  EXPECT_EQ(seen[0].header("Expect"), nullptr);
}

TEST(HttpClient, BodyPolicyDecidesWhichBodiesAreRead) {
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
    auto server = qv::testing::trusted_service();
    server->reply({.status = c.status, .body = "payload"});
    auto reply = make_client().send(
        {.method = "GET", .url = server->origin() + "/", .timeout = 30s, .body_policy = c.policy});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, c.status);
    EXPECT_EQ(reply->body_complete, c.read);
    EXPECT_EQ(reply->body, c.read ? "payload" : "");
  }
}

TEST(HttpClient, NoReplyIsAFailureWithTheClientsText) {
  auto untrusted = qv::testing::untrusted_service();
  auto server = qv::testing::trusted_service();
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string url;
    const char* text;
    std::chrono::milliseconds timeout = 30s;
  };
  const std::string origin = server->origin();
  const std::vector<Case> cases = {
      {"certificate from an unknown authority", {}, untrusted->origin() + "/", "certificate"},
      {"connection dropped", {.drop = true}, origin + "/", ""},
      {"reply later than the time-out", {.delay_ms = 3000}, origin + "/", "timed out", 1s},
      {"plain http address", {}, "http://127.0.0.1:" + std::to_string(server->port()) + "/", ""},
      {"redirect to plain http",
       {.status = 302, .headers = {{"Location", "http://127.0.0.1:1/x"}}},
       origin + "/",
       ""},
      {"redirect loop",
       {.status = 302, .headers = {{"Location", "/loop"}}},
       origin + "/loop",
       "edirect"},
      {"not an address", {}, "no scheme at all", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server->reset();
    server->reply(c.reply, 0);
    auto reply = make_client().send({.method = "GET", .url = c.url, .timeout = c.timeout});
    ASSERT_FALSE(reply) << "status " << reply->status;
    EXPECT_THAT(reply.error(), HasSubstr(c.text));
    EXPECT_FALSE(reply.error().empty());
  }
  EXPECT_TRUE(untrusted->requests().empty());
}

TEST(HttpClient, SlowOrHugeBodyIsCutOffAfterTheHead) {
  auto server = qv::testing::trusted_service();
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::chrono::milliseconds timeout;
  };
  // The trickle needs 15 s; its short limit is still ample for a local head.
  for (const Case& c :
       {Case{"one byte every 500 ms", {.body = std::string(30, 'x'), .trickle_ms = 500}, 2s},
        Case{"body beyond the size limit",
             {.body = std::string(kMaxReplyBodyBytes + 1, 'x')},
             10s}}) {
    SCOPED_TRACE(c.name);
    server->reset();
    server->reply(c.reply);
    auto reply =
        make_client().send({.method = "GET", .url = server->origin() + "/", .timeout = c.timeout});
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->status, 200);
    EXPECT_FALSE(reply->body_complete);
    EXPECT_TRUE(reply->body.empty());
    EXPECT_FALSE(reply->body_error.empty());
  }
}

TEST(HttpClient, TheTimeOutStartsAgainForTheBody) {
  // The head arrives after 1.5 s and the body takes another 1.5 s: each fits a 2.5 s limit, the
  // two together do not.
  auto server = qv::testing::trusted_service();
  server->reply({.body = "abc", .delay_ms = 1500, .trickle_ms = 500});
  auto reply =
      make_client().send({.method = "GET", .url = server->origin() + "/", .timeout = 2500ms});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_TRUE(reply->body_complete) << reply->body_error;
  EXPECT_EQ(reply->body, "abc");
}

TEST(HttpClient, FollowsRedirectsButKeepsCredentialsOnTheirHost) {
  auto first = qv::testing::trusted_service();
  auto second = qv::testing::trusted_service();
  // Same host, another path: followed with the header.
  first->add(
      {.method = "", .path = "/old", .reply = {.status = 301, .headers = {{"Location", "/new"}}}});
  // Another host name (same machine, other port): followed without the header.
  first->add({.method = "",
              .path = "/new",
              .reply = {.status = 307,
                        .headers = {{"Location", "https://localhost:" +
                                                     std::to_string(second->port()) + "/far"}}}});
  second->reply({.status = 200, .body = "arrived"});
  auto reply = make_client().send({.method = "GET",
                                   .url = first->origin() + "/old",
                                   .headers = {{"Authorization", "Bearer sk-secret"}},
                                   .timeout = 30s});
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->body, "arrived");
  const auto at_first = first->requests();
  ASSERT_EQ(at_first.size(), 2u);
  for (const auto& request : at_first) {
    ASSERT_NE(request.header("Authorization"), nullptr) << request.path;
    EXPECT_EQ(*request.header("Authorization"), "Bearer sk-secret");
  }
  const auto at_second = second->requests();
  ASSERT_EQ(at_second.size(), 1u);
  EXPECT_EQ(at_second[0].path, "/far");
  EXPECT_EQ(at_second[0].header("Authorization"), nullptr);
}

TEST(HttpClient, HeaderThatCannotTravelUnchangedSendsNothing) {
  auto server = qv::testing::trusted_service();
  server->reply({}, 0);
  for (std::string value : {std::string("sk-a\r\nX-Injected: 1"), std::string("sk-a\nb"),
                            std::string("sk-a\0b", 6), std::string("sk-\x7f")}) {
    auto reply = make_client().send({.method = "POST",
                                     .url = server->origin() + "/",
                                     .headers = {{"Authorization", "Bearer " + value}},
                                     .timeout = 30s});
    ASSERT_FALSE(reply);
    // The refused value itself never appears in the text.
    EXPECT_EQ(reply.error().find("sk-"), std::string::npos) << reply.error();
  }
  EXPECT_TRUE(server->requests().empty());
  EXPECT_TRUE(is_header_value_safe("Bearer sk-abc\tdef ção"));
}

TEST(HttpClient, TrustsOnlyTheConfiguredAuthorities) {
  auto trusted = qv::testing::trusted_service();
  auto untrusted = qv::testing::untrusted_service();
  trusted->reply({}, 0);
  untrusted->reply({}, 0);
  auto reaches = [](const DeploymentValues& values, const ScriptedServer& server) {
    return make_client(values)
        .send({.method = "GET", .url = server.origin() + "/", .timeout = 30s})
        .has_value();
  };
  // The public roots alone know neither test authority.
  EXPECT_FALSE(reaches(DeploymentValues{}, *trusted));
  EXPECT_TRUE(reaches(qv::testing::local_deployment(), *trusted));
  EXPECT_FALSE(reaches(qv::testing::local_deployment(), *untrusted));
  // A replacing authority is the only one trusted.
  DeploymentValues replaced;
  replaced.extra_ca_pem =
      qv::testing::read_text_file(qv::testing::authority_file("untrusted-ca.pem"));
  replaced.ca_replaces_roots = true;
  EXPECT_TRUE(reaches(replaced, *untrusted));
  EXPECT_FALSE(reaches(replaced, *trusted));
  // Each set of roots keeps its own answers, whichever was used last.
  EXPECT_TRUE(reaches(qv::testing::local_deployment(), *trusted));
  EXPECT_FALSE(reaches(qv::testing::local_deployment(), *untrusted));
  DeploymentValues nothing_trusted;
  nothing_trusted.ca_replaces_roots = true;
  EXPECT_FALSE(reaches(nothing_trusted, *trusted));
  EXPECT_EQ(trusted_roots_pem(replaced), replaced.extra_ca_pem);
  EXPECT_THAT(trusted_roots_pem(DeploymentValues{}), HasSubstr("-----BEGIN CERTIFICATE-----"));
}

TEST(HttpClient, UsesTheProxyFromTheEnvironment) {
  auto server = qv::testing::trusted_service();
  server->reply({}, 0);
  qv::testing::ScopedEnv no_proxy_lower("no_proxy", nullptr);
  qv::testing::ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  {
    // A proxy that refuses the connection: the request never reaches the service.
    qv::testing::ScopedEnv proxy("HTTPS_PROXY", "http://127.0.0.1:1");
    auto reply =
        make_client().send({.method = "GET", .url = server->origin() + "/", .timeout = 30s});
    ASSERT_FALSE(reply);
    {
      qv::testing::ScopedEnv bypass("NO_PROXY", "127.0.0.1");
      EXPECT_TRUE(
          make_client().send({.method = "GET", .url = server->origin() + "/", .timeout = 30s}));
    }
  }
  EXPECT_EQ(server->requests().size(), 1u);
}

}  // namespace
}  // namespace qv::net
