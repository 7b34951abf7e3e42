#include "net/remote_config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/json_reader.h"
#include "platform/http_client.h"
#include "unit/net/net_fixture.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using qv::testing::ScriptedReply;

const std::string kFallback =
    "Não foi possível baixar a configuração do site; usada a configuração embutida (";

// A site and an engine site serving the two documents; the gateway is never contacted.
struct Sites {
  std::unique_ptr<qv::testing::ScriptedServer> site = qv::testing::trusted_service();
  std::unique_ptr<qv::testing::ScriptedServer> engine = qv::testing::trusted_service();
  BrandProfile brand = qv::testing::brand_with(site->origin(), engine->origin(),
                                               "https://Gateway.Example:8443/", "https://unused");
};

// A usable Claude document nested `depth` levels deep: arrays in one variable of "env".
std::string claude_document_nested(std::size_t depth) {
  return R"({"baseUrl":"https://gw.example","env":{"ANTHROPIC_MODEL":)" +
         std::string(depth - 2, '[') + std::string(depth - 2, ']') + "}}";
}

TEST(ClaudeRemoteConfig, UsesAUsableDocumentAsItIs) {
  Sites sites;
  sites.site->reply({.body = R"({"baseUrl":" https://gw.example/ ","other":1})"});
  sites.site->reply(
      {.body =
           R"({"env":{"B":"2","A":[1,{"x":null}],"C":true},"baseUrl":"https://gw.example//"})"});
  sites.site->reply({.body = R"({"baseUrl":"https://gw.example","env":null})"});

  auto without_env = load_claude_remote_config(sites.brand);
  EXPECT_EQ(without_env.base_url, "https://gw.example");
  EXPECT_EQ(without_env.env, Json::object());
  EXPECT_FALSE(without_env.warning) << without_env.warning->portuguese();

  auto with_env = load_claude_remote_config(sites.brand);
  EXPECT_EQ(with_env.base_url, "https://gw.example");
  EXPECT_EQ(to_wire(with_env.env), R"({"B":"2","A":[1,{"x":null}],"C":true})");
  EXPECT_FALSE(with_env.warning);

  auto null_env = load_claude_remote_config(sites.brand);
  EXPECT_EQ(null_env.env, Json::object());
  EXPECT_FALSE(null_env.warning);

  // As deep as a settings file may be: its values fit in the settings file and the state file.
  sites.site->reply({.body = claude_document_nested(kMaxDocumentDepth)});
  auto deepest = load_claude_remote_config(sites.brand);
  EXPECT_FALSE(deepest.warning) << deepest.warning->portuguese();
  EXPECT_EQ(deepest.env, Json::parse(claude_document_nested(kMaxDocumentDepth))["env"]);

  // Each configuration downloads again: a plain GET that does not identify the program.
  const auto seen = sites.site->requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/claude/config.json");
  EXPECT_EQ(seen[0].header("User-Agent"), nullptr);
  EXPECT_TRUE(seen[0].body.empty());
}

TEST(ClaudeRemoteConfig, FallsBackToBuiltInValuesWithTheReason) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::string reason;  // the composed message in the warning; empty: only its start is known
    std::chrono::milliseconds timeout = 30s;
  };
  const std::string incomplete = "A configuração baixada está incompleta: ";
  const std::vector<Case> cases = {
      {"plain http baseUrl",
       {.body = R"({"baseUrl":"http://gw.example"})"},
       incomplete + "baseUrl"},
      {"no baseUrl", {.body = R"({"env":{}})"}, incomplete + "baseUrl"},
      {"blank baseUrl", {.body = R"({"baseUrl":" \t "})"}, incomplete + "baseUrl"},
      {"baseUrl a number", {.body = R"({"baseUrl":443})"}, incomplete + "baseUrl"},
      {"baseUrl null", {.body = R"({"baseUrl":null})"}, incomplete + "baseUrl"},
      {"baseUrl an object", {.body = R"({"baseUrl":{"u":"https://x"}})"}, incomplete + "baseUrl"},
      {"baseUrl an array", {.body = R"({"baseUrl":["https://x"]})"}, incomplete + "baseUrl"},
      {"baseUrl a boolean", {.body = R"({"baseUrl":true})"}, incomplete + "baseUrl"},
      {"env an array", {.body = R"({"baseUrl":"https://gw","env":[]})"}, incomplete + "env"},
      {"env a text", {.body = R"({"baseUrl":"https://gw","env":"A=1"})"}, incomplete + "env"},
      {"env a number", {.body = R"({"baseUrl":"https://gw","env":0})"}, incomplete + "env"},
      {"document an array", {.body = R"([{"baseUrl":"https://gw"}])"}, incomplete + "baseUrl"},
      {"document a text", {.body = R"("https://gw")"}, incomplete + "baseUrl"},
      {"document deeply nested",
       {.body = std::string(100000, '[') + std::string(100000, ']')},
       incomplete + "o JSON passa de 511 níveis"},
      {"env nested one level too deep",
       {.body = claude_document_nested(kMaxDocumentDepth + 1)},
       incomplete + "o JSON passa de 511 níveis"},
      {"env nested 5000 levels",
       {.body = claude_document_nested(5000)},
       incomplete + "o JSON passa de 511 níveis"},
      {"text after a NUL byte",
       {.body = std::string("{\"baseUrl\":\"https://gw\"}") + '\0' + "{\"baseUrl\":\"https://x\"}"},
       incomplete + "o JSON contém um byte NUL"},
      {"not JSON", {.body = "<html>site</html>"}, incomplete + "[json.exception.parse_error"},
      {"empty body", {.status = 200, .body = ""}, incomplete + "[json.exception.parse_error"},
      {"not found",
       {.status = 404, .body = R"({"baseUrl":"https://gw"})"},
       incomplete + "HTTP 404"},
      {"server error", {.status = 503, .body = "{}"}, incomplete + "HTTP 503"},
      {"connection dropped", {.drop = true}, incomplete},
      {"reply too late", {.delay_ms = 2000}, incomplete + "Operation timed out", 1s},
      {"body too slow", {.body = R"({"baseUrl":"https://gw"})", .trickle_ms = 100}, incomplete, 1s},
      {"body too large", {.body = std::string(net::kMaxReplyBodyBytes + 1, ' ')}, incomplete},
      // The desktop app refuses the whole configuration for one model it does not accept.
      {"display names as models",
       {.body = R"({"baseUrl":"https://gw","inferenceModels":["Sonnet 5.5","Haiku"]})"},
       incomplete + "inferenceModels"},
      {"one route of several not Anthropic-form",
       {.body = R"({"baseUrl":"https://gw","inferenceModels":["claude-opus-4-1","gpt-5.5"]})"},
       incomplete + "inferenceModels"},
      {"no models",
       {.body = R"({"baseUrl":"https://gw","inferenceModels":[]})"},
       incomplete + "inferenceModels"},
      {"models a text",
       {.body = R"({"baseUrl":"https://gw","inferenceModels":"claude-opus-4-1"})"},
       incomplete + "inferenceModels"},
      {"a model a number",
       {.body = R"({"baseUrl":"https://gw","inferenceModels":["claude-opus-4-1",4]})"},
       incomplete + "inferenceModels"},
  };
  Sites sites;
  const ClaudeRemoteConfig built_in = built_in_claude_config(sites.brand);
  EXPECT_EQ(built_in.base_url, "https://Gateway.Example:8443");
  EXPECT_EQ(to_wire(built_in.env),
            R"({"ANTHROPIC_MODEL":"Opus 5.5","ANTHROPIC_SMALL_FAST_MODEL":"Sonnet 5.5",)"
            R"("ANTHROPIC_DEFAULT_OPUS_MODEL":"Opus 5.5","ANTHROPIC_DEFAULT_SONNET_MODEL":)"
            R"("Sonnet 5.5","ANTHROPIC_DEFAULT_HAIKU_MODEL":"Haiku"})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sites.site->reset();
    sites.site->reply(c.reply);
    const auto config = load_claude_remote_config(sites.brand, c.timeout);
    EXPECT_EQ(config.base_url, built_in.base_url);
    EXPECT_EQ(config.env, built_in.env);
    EXPECT_EQ(config.inference_models, built_in.inference_models);
    ASSERT_TRUE(config.warning);
    EXPECT_THAT(config.warning->portuguese(), ::testing::StartsWith(kFallback + c.reason));
    EXPECT_TRUE(config.warning->portuguese().ends_with(")"));
  }
}

// The desktop app's models: the document's routes when it names them, else the brand's built-in
// routes, which are Anthropic-form too (never the display names Claude Code is given).
TEST(ClaudeRemoteConfig, ModelRoutesComeFromTheDocumentOrTheBrand) {
  const std::vector<std::string> shipped = BrandProfile::compiled_in().deployment.claude_app_models;
  ASSERT_FALSE(shipped.empty());
  for (const std::string& route : shipped) EXPECT_TRUE(is_anthropic_model_route(route)) << route;

  Sites sites;
  sites.brand.deployment.claude_app_models = {"claude-sonnet-9", "claude-haiku-9"};
  const std::vector<std::string> built_in = built_in_claude_config(sites.brand).inference_models;
  EXPECT_EQ(built_in, sites.brand.deployment.claude_app_models);

  sites.site->reply({.body = R"({"baseUrl":"https://gw.example","inferenceModels":)"
                             R"([" claude-opus-4-1 ","anthropic/claude-sonnet-4-5"]})"});
  sites.site->reply({.body = R"({"baseUrl":"https://gw.example"})"});
  sites.site->reply({.body = R"({"baseUrl":"https://gw.example","inferenceModels":null})"});
  const auto named = load_claude_remote_config(sites.brand);
  EXPECT_FALSE(named.warning);
  EXPECT_EQ(named.inference_models,
            (std::vector<std::string>{"claude-opus-4-1", "anthropic/claude-sonnet-4-5"}));
  for (const char* name : {"absent", "null"}) {
    SCOPED_TRACE(name);
    const auto left_out = load_claude_remote_config(sites.brand);
    EXPECT_FALSE(left_out.warning);
    EXPECT_EQ(left_out.inference_models, built_in);
  }
}

TEST(ClaudeRemoteConfig, AnthropicFormRoutes) {
  const std::vector<std::pair<std::string, bool>> cases{
      {"claude-sonnet-4-5", true},
      {"claude-opus-4-1-20250805", true},
      {"anthropic/claude-haiku-4-5", true},
      {"gw/anthropic/claude-sonnet-4", true},
      {"claude-", false},
      {"claude", false},
      {"Sonnet 5.5", false},
      {"gpt-5.5", false},
      {"Claude-Sonnet-4", false},
      {"anthropic/", false},
      {"/claude-sonnet-4", false},
      {"anthropic//claude-sonnet-4", false},
      {"claude-sonnet-4/", false},
      {"claude sonnet", false},
      {"claude-sonnet-4\t", false},
      {"", false},
      {"my-claude-sonnet", false},
  };
  for (const auto& [route, accepted] : cases) {
    EXPECT_EQ(is_anthropic_model_route(route), accepted) << route;
  }
}

TEST(ClaudeRemoteConfig, CertificateFromAnUnknownAuthorityFallsBack) {
  auto untrusted = qv::testing::untrusted_service();
  untrusted->reply({.body = R"({"baseUrl":"https://evil.example"})"}, 0);
  const BrandProfile brand =
      qv::testing::brand_with(untrusted->origin(), untrusted->origin(), "https://gw.example", "");
  const auto config = load_claude_remote_config(brand, 30s);
  EXPECT_EQ(config.base_url, "https://gw.example");
  ASSERT_TRUE(config.warning);
  EXPECT_THAT(config.warning->portuguese(), ::testing::StartsWith(kFallback));
  EXPECT_TRUE(untrusted->requests().empty());
}

TEST(CodexRemoteConfig, ReadsAllFiveFieldsTrimmed) {
  Sites sites;
  sites.engine->reply({.body = R"({"provider":" my-Prov_1 ","baseUrl":"https://api.example/v1/ ",)"
                               R"("model":" m1 ","wireApi":"chat","envKey":" KEY_X ","x":[]})"});
  const auto config = load_codex_remote_config(sites.brand);
  EXPECT_EQ(config.provider, "my-Prov_1");
  EXPECT_EQ(config.base_url, "https://api.example/v1");
  EXPECT_EQ(config.model, "m1");
  EXPECT_EQ(config.wire_api, "chat");
  EXPECT_EQ(config.env_key, "KEY_X");
  EXPECT_FALSE(config.warning);
  ASSERT_EQ(sites.engine->requests().size(), 1u);
  EXPECT_EQ(sites.engine->requests()[0].target, "/codex/config.json");
}

TEST(CodexRemoteConfig, AnyUnusableFieldMeansAllBuiltInValues) {
  const Json good = Json::parse(
      R"({"provider":"p","baseUrl":"https://api.example","model":"m","wireApi":"w","envKey":"K"})");
  struct Case {
    const char* field;
    Json value;  // replaces the field; null json "discarded" removes it
    bool remove = false;
  };
  const std::vector<Case> cases = {
      {"provider", "has space"}, {"provider", "acentuação"},  {"provider", "a.b"},
      {"provider", 7},           {"provider", nullptr, true}, {"baseUrl", "http://api.example"},
      {"baseUrl", "https:/x"},   {"baseUrl", Json::array()},  {"model", "  "},
      {"model", false},          {"wireApi", nullptr},        {"envKey", Json::object()},
      {"envKey", nullptr, true},
  };
  Sites sites;
  const CodexRemoteConfig built_in = built_in_codex_config(sites.brand);
  EXPECT_EQ(built_in.provider, "vantrel");
  EXPECT_EQ(built_in.base_url, "https://Gateway.Example:8443/v1");
  EXPECT_EQ(built_in.model, "gpt-6-luna");
  EXPECT_EQ(built_in.wire_api, "responses");
  EXPECT_EQ(built_in.env_key, "VANTREL_API_KEY");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json document = good;
    if (c.remove) {
      document.erase(c.field);
    } else {
      document[c.field] = c.value;
    }
    sites.engine->reset();
    sites.engine->reply({.body = document.dump()});
    const auto config = load_codex_remote_config(sites.brand);
    EXPECT_EQ(config.provider, built_in.provider);
    EXPECT_EQ(config.base_url, built_in.base_url);
    EXPECT_EQ(config.model, built_in.model);
    EXPECT_EQ(config.wire_api, built_in.wire_api);
    EXPECT_EQ(config.env_key, built_in.env_key);
    ASSERT_TRUE(config.warning);
    EXPECT_EQ(config.warning->portuguese(),
              kFallback + "A configuração baixada está incompleta: " + c.field + ")");
  }
}

TEST(RemoteDocument, MemberRulesOnTheirOwn) {
  const Json document =
      Json::parse(R"({"a":"  text\n","b":"","c":1,"u":"https://x/","v":"https://"})");
  EXPECT_EQ(required_text_member(document, "a"), "text");
  for (const char* name : {"b", "c", "missing"}) {
    auto member = required_text_member(document, name);
    ASSERT_FALSE(member);
    EXPECT_EQ(member.error().kind(), ErrorKind::invalid_remote_config);
    EXPECT_EQ(member.error().detail(), name);
  }
  EXPECT_FALSE(required_text_member(Json::array({"a"}), "a"));
  EXPECT_EQ(read_base_url(Json{{"baseUrl", "https://x///"}}), "https://x");
  EXPECT_EQ(read_base_url(Json{{"baseUrl", "HTTPS://x"}}).error().detail(), "baseUrl");
  EXPECT_EQ(read_base_url(Json{{"baseUrl", "https:/"}}).error().detail(), "baseUrl");
}

TEST(RemoteDocument, FetchReportsTheClientsText) {
  Sites sites;
  sites.site->reply({.status = 302, .headers = {{"Location", "/loop"}}}, 0);
  auto loop = fetch_remote_document(sites.site->origin() + "/loop", sites.brand.deployment, 30s);
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().kind(), ErrorKind::invalid_remote_config);
  EXPECT_THAT(loop.error().detail(), ::testing::HasSubstr("edirect"));
  sites.site->reset();
  sites.site->reply({.status = 302, .headers = {{"Location", "http://127.0.0.1:1/"}}});
  EXPECT_FALSE(fetch_remote_document(sites.site->origin() + "/", sites.brand.deployment, 30s));
  // Any value is a document; the member rules reject what is not an object.
  sites.site->reset();
  sites.site->reply({.status = 201, .body = "[1,2]"});
  EXPECT_EQ(fetch_remote_document(sites.site->origin() + "/", sites.brand.deployment, 30s),
            Json::array({1, 2}));
}

TEST(GatewayAddress, ComparesHostsOnly) {
  const BrandProfile brand =
      qv::testing::brand_with("https://site", "https://engine", "https://api.quorvane.com", "");
  struct Case {
    const char* address;
    bool gateway;
  };
  for (const Case& c :
       {Case{"https://api.quorvane.com", true},
        Case{"https://API.Quorvane.COM:8443/other/path?q=1", true},
        Case{"http://user:pw@api.quorvane.com/v1", true},
        Case{"https://api.quorvane.com.evil.example/", false}, Case{"https://quorvane.com", false},
        Case{"api.quorvane.com", false}, Case{"api.quorvane.com/v1", false}, Case{"", false},
        Case{"https://", false}, Case{"not an address at all", false}}) {
    EXPECT_EQ(is_gateway_address(c.address, brand), c.gateway) << c.address;
  }
  // An unparsable gateway address matches nothing.
  const BrandProfile broken = qv::testing::brand_with("", "", "no scheme", "");
  EXPECT_FALSE(is_gateway_address("no scheme", broken));
}

TEST(RemoteDocument, ProductionTimeLimit) {
  EXPECT_EQ(kRemoteDocumentTimeout, 30s);
}

}  // namespace
}  // namespace qv
