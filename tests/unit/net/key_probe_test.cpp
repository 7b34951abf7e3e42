#include "net/key_probe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "unit/net/fake_clock.h"
#include "unit/net/net_fixture.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using qv::testing::ScriptedReply;

constexpr const char* kClaudeBody =
    R"({"model":"Opus 5.5","max_tokens":8,"messages":[{"role":"user","content":"ok"}]})";

// The production schedule, with short time limits for the replies.
ProbeTiming quick_timing() {
  ProbeTiming timing;
  timing.reply_timeout = 30s;
  timing.document_timeout = 30s;
  return timing;
}

struct Gateway {
  std::unique_ptr<qv::testing::ScriptedServer> server = qv::testing::trusted_service();
  std::unique_ptr<qv::testing::ScriptedServer> engine = qv::testing::trusted_service();
  // A trailing "/" on the gateway address must not double the slash.
  BrandProfile brand = qv::testing::brand_with("https://127.0.0.1:1", engine->origin(),
                                               server->origin() + "/", "https://unused");
  qv::testing::FakeClock clock;

  ProbeResult probe(ProbeMode mode, std::string_view key, bool fresh,
                    const ProbeTiming& timing = quick_timing()) {
    auto result = probe_gateway(mode, key, fresh, brand, clock, timing);
    EXPECT_TRUE(result) << result.error().message();
    return result.value_or(ProbeResult{});
  }
};

TEST(KeyProbe, ClaudeRequestIsExactlyTheMinimalMessage) {
  Gateway gateway;
  gateway.server->reply({.body = R"({"content":[{"text":"ok"}]})"});
  EXPECT_EQ(gateway.probe(ProbeMode::claude, "sk-abc 123", false),
            (ProbeResult{ProbeVerdict::accepted, 200}));
  const auto seen = gateway.server->requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/v1/messages");
  EXPECT_EQ(seen[0].body, kClaudeBody);
  ASSERT_NE(seen[0].header("Authorization"), nullptr);
  EXPECT_EQ(*seen[0].header("Authorization"), "Bearer sk-abc 123");
  ASSERT_NE(seen[0].header("anthropic-version"), nullptr);
  EXPECT_EQ(*seen[0].header("anthropic-version"), "2023-06-01");
  ASSERT_NE(seen[0].header("Content-Type"), nullptr);
  EXPECT_EQ(*seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("User-Agent"), nullptr);
  EXPECT_EQ(seen[0].header("X-Installer"), nullptr);
  EXPECT_EQ(gateway.server->connection_count(), 1);
}

TEST(KeyProbe, CodexRequestFollowsTheDocumentOrTheBuiltInValues) {
  Gateway gateway;
  gateway.engine->reply({.body = R"({"provider":"p","baseUrl":")" + gateway.server->origin() +
                                 R"(/custom/","model":"m-7","wireApi":"responses","envKey":"K"})"});
  gateway.server->reply({}, 0);
  EXPECT_EQ(gateway.probe(ProbeMode::codex, "sk-x", false).verdict, ProbeVerdict::accepted);
  // Without a usable document: the gateway address followed by /v1, and the built-in model.
  gateway.engine->reply({.status = 404});
  EXPECT_EQ(gateway.probe(ProbeMode::codex, "sk-x", false).verdict, ProbeVerdict::accepted);

  const auto seen = gateway.server->requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/custom/responses");
  EXPECT_EQ(seen[0].body, R"({"model":"m-7","input":"ok","max_output_tokens":16})");
  EXPECT_EQ(seen[0].header("anthropic-version"), nullptr);
  EXPECT_EQ(*seen[0].header("Content-Type"), "application/json");
  EXPECT_EQ(seen[0].header("User-Agent"), nullptr);
  EXPECT_EQ(seen[1].target, "/v1/responses");
  EXPECT_EQ(seen[1].body, R"({"model":"gpt-6-luna","input":"ok","max_output_tokens":16})");
}

TEST(KeyProbe, RetriesOnlyARefusalOfAFreshKey) {
  struct Case {
    const char* name;
    bool fresh;
    std::vector<int> statuses;
    std::vector<net::Millis> pauses;
    ProbeResult result;
  };
  const std::vector<Case> cases = {
      {"fresh 401 401 200", true, {401, 401, 200}, {2s, 4s}, {ProbeVerdict::accepted, 200}},
      {"fresh 401 four times",
       true,
       {401, 401, 401, 401},
       {2s, 4s, 8s},
       {ProbeVerdict::rejected, 401}},
      {"fresh 403", true, {403}, {}, {ProbeVerdict::rejected, 403}},
      {"fresh 401 then 500", true, {401, 500}, {2s}, {ProbeVerdict::other, 500}},
      {"fresh 401 then 403", true, {401, 403}, {2s}, {ProbeVerdict::rejected, 403}},
      {"ordinary 401", false, {401}, {}, {ProbeVerdict::rejected, 401}},
      {"ordinary 429", false, {429}, {}, {ProbeVerdict::other, 429}},
      {"ordinary 404", false, {404}, {}, {ProbeVerdict::other, 404}},
      {"ordinary 500", false, {500}, {}, {ProbeVerdict::other, 500}},
      {"ordinary 302 without address", false, {302}, {}, {ProbeVerdict::other, 302}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gateway gateway;
    for (int status : c.statuses) gateway.server->reply({.status = status, .body = "{}"});
    // A fifth reply that must never be asked for.
    gateway.server->reply({.status = 200}, 0);
    EXPECT_EQ(gateway.probe(ProbeMode::claude, "sk-key", c.fresh), c.result);
    EXPECT_EQ(gateway.clock.sleeps, c.pauses);
    EXPECT_EQ(gateway.server->requests().size(), c.statuses.size());
  }
}

TEST(KeyProbe, VerdictFromTheReply) {
  const std::string marker = "período de teste gratuito";
  // The cases the limit ends wait for it, so theirs is short: still ample for a local head.
  struct Case {
    const char* name;
    ScriptedReply reply;
    ProbeResult result;
    net::Millis reply_timeout = 8s;
  };
  const std::vector<Case> cases = {
      {"trial marker inside a sentence",
       {.body = R"({"content":[{"text":"Seu )" + marker + R"( terminou."}]})"},
       {ProbeVerdict::trial_ended, 200}},
      {"marker capitalised", {.body = "Período de teste gratuito"}, {ProbeVerdict::accepted, 200}},
      {"marker without accent",
       {.body = "periodo de teste gratuito"},
       {ProbeVerdict::accepted, 200}},
      {"marker after invalid bytes",
       {.body = "\xff\xfe" + marker},
       {ProbeVerdict::trial_ended, 200}},
      {"marker in a refusal is never read",
       {.status = 403, .body = marker},
       {ProbeVerdict::rejected, 403}},
      {"200 whose body arrives too slowly",
       {.body = marker, .trickle_ms = 600},
       {ProbeVerdict::accepted, 200},
       2s},
      {"connection dropped", {.drop = true}, {ProbeVerdict::unreachable, 0}},
      {"reply later than the time-out", {.delay_ms = 12000}, {ProbeVerdict::unreachable, 0}, 2s},
      {"redirect loop",
       {.status = 307, .headers = {{"Location", "/v1/messages"}}},
       {ProbeVerdict::unreachable, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeTiming timing = quick_timing();
    timing.reply_timeout = c.reply_timeout;
    Gateway gateway;
    gateway.server->reply(c.reply, 0);
    EXPECT_EQ(gateway.probe(ProbeMode::claude, "sk-key", true, timing), c.result);
    EXPECT_TRUE(gateway.clock.sleeps.empty());
  }
}

TEST(KeyProbe, UnreachableWithoutSendingTheKey) {
  auto untrusted = qv::testing::untrusted_service();
  untrusted->reply({}, 0);
  Gateway gateway;
  gateway.server->reply({}, 0);
  {
    // A certificate from an unknown authority.
    const BrandProfile brand =
        qv::testing::brand_with("https://127.0.0.1:1", "", untrusted->origin(), "");
    EXPECT_EQ(
        probe_gateway(ProbeMode::claude, "sk-key", true, brand, gateway.clock, quick_timing()),
        (ProbeResult{ProbeVerdict::unreachable, 0}));
  }
  // Keys that cannot travel in a header: nothing is sent at all.
  for (std::string key : {std::string("sk-a\nb"), std::string("sk-a\r\nX: y"),
                          std::string("sk-\0", 4), std::string("sk-\x1b[0m")}) {
    EXPECT_EQ(gateway.probe(ProbeMode::claude, key, true),
              (ProbeResult{ProbeVerdict::unreachable, 0}));
  }
  EXPECT_TRUE(untrusted->requests().empty());
  EXPECT_TRUE(gateway.server->requests().empty());
  EXPECT_TRUE(gateway.clock.sleeps.empty());
}

TEST(KeyProbe, ProductionSchedule) {
  const ProbeTiming timing;
  EXPECT_EQ(timing.reply_timeout, 75s);
  EXPECT_EQ(timing.fresh_pauses, (std::vector<net::Millis>{2s, 4s, 8s}));
  EXPECT_EQ(timing.document_timeout, 30s);
  EXPECT_EQ(to_string(ProbeVerdict::accepted), "accepted");
  EXPECT_EQ(to_string(ProbeVerdict::trial_ended), "trial_ended");
  EXPECT_EQ(to_string(ProbeVerdict::rejected), "rejected");
  EXPECT_EQ(to_string(ProbeVerdict::unreachable), "unreachable");
  EXPECT_EQ(to_string(ProbeVerdict::other), "other");
}

}  // namespace
}  // namespace qv
