#include "targets/claude_cli_env.h"

#include <gtest/gtest.h>

#include "net/remote_config.h"

namespace qv {
namespace {

const std::string kGateway = "https://gateway.quorvane.test";

const BrandProfile& brand() {
  static const BrandProfile profile = [] {
    DeploymentValues values = DeploymentValues::compiled_in();
    values.gateway_url = kGateway;
    return BrandProfile::from(values);
  }();
  return profile;
}

Json parse(const char* text) {
  return Json::parse(text);
}

struct GatewayCase {
  const char* name;
  const char* env;  // the "env" member; "null" stands for an absent member
  GatewayState expected;
};

TEST(ClaudeEnvGatewayState, DecidesFromTheBaseAddressAlone) {
  const GatewayCase cases[] = {
      {"no env member", "null", GatewayState::none},
      {"env of the wrong type", R"("https://gateway.quorvane.test")", GatewayState::none},
      {"env as an array", R"([{"ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"}])",
       GatewayState::none},
      {"no base address", R"({"ANTHROPIC_AUTH_TOKEN": "sk-1"})", GatewayState::none},
      {"base address not text", R"({"ANTHROPIC_BASE_URL": 443})", GatewayState::none},
      {"the gateway", R"({"ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"})",
       GatewayState::ours},
      {"the gateway's host with another scheme, port, path and case",
       R"({"ANTHROPIC_BASE_URL": "http://GATEWAY.Quorvane.TEST:8443/anthropic/v1"})",
       GatewayState::ours},
      {"empty address", R"({"ANTHROPIC_BASE_URL": ""})", GatewayState::none},
      {"blank address", R"({"ANTHROPIC_BASE_URL": " \t\n "})", GatewayState::none},
      {"another provider", R"({"ANTHROPIC_BASE_URL": "https://api.anthropic.com"})",
       GatewayState::other},
      {"the gateway's host without a scheme", R"({"ANTHROPIC_BASE_URL": "gateway.quorvane.test"})",
       GatewayState::other},
      {"a lookalike host",
       R"({"ANTHROPIC_BASE_URL": "https://gateway.quorvane.test.evil.example"})",
       GatewayState::other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(claude_env_gateway_state(parse(c.env), brand()), c.expected) << c.name;
  }
}

struct KeyCase {
  const char* name;
  const char* env;
  std::optional<std::string> key;
};

TEST(ClaudeEnvKeyState, ReportsTheStoredKeyVerbatimOrMissing) {
  const KeyCase cases[] = {
      {"no env member", "null", std::nullopt},
      {"env not an object", R"(["sk-1"])", std::nullopt},
      {"no key", R"({"ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"})", std::nullopt},
      {"key not text", R"({"ANTHROPIC_AUTH_TOKEN": 12345})", std::nullopt},
      {"empty key", R"({"ANTHROPIC_AUTH_TOKEN": ""})", std::nullopt},
      {"key of only spaces", R"({"ANTHROPIC_AUTH_TOKEN": "    "})", std::nullopt},
      {"key of Unicode blanks", "{\"ANTHROPIC_AUTH_TOKEN\": \"\u00a0\u3000\"}", std::nullopt},
      {"key", R"({"ANTHROPIC_AUTH_TOKEN": "sk-abc123"})", "sk-abc123"},
      {"key with blanks around it", R"({"ANTHROPIC_AUTH_TOKEN": "  sk-abc123 "})", "  sk-abc123 "},
  };
  for (const auto& c : cases) {
    const KeyState state = claude_env_key_state(parse(c.env));
    EXPECT_EQ(state.key, c.key) << c.name;
    if (c.key) {
      EXPECT_EQ(state.incomplete, std::nullopt) << c.name;
    } else {
      EXPECT_EQ(state.incomplete, IncompleteReason::missing_api_key) << c.name;
    }
  }
}

TEST(ClaudeManagedKeys, AreTheDocumentNamesInOrderThenAddressAndKey) {
  EXPECT_EQ(claude_managed_keys(parse(R"({"B_MODEL": "x", "A_MODEL": 2})")),
            (std::vector<std::string>{"B_MODEL", "A_MODEL", "ANTHROPIC_BASE_URL",
                                      "ANTHROPIC_AUTH_TOKEN"}));
  EXPECT_EQ(claude_managed_keys(Json::object()),
            (std::vector<std::string>{"ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"}));
}

struct RecordCase {
  const char* name;
  const char* env;
  bool already_ours;
  const char* record;
  const char* expected;
};

TEST(ClaudeRecordAfterConfigure, SavesFirstValuesOnceAndMergesWrittenNames) {
  const std::vector<std::string> managed = {"ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL",
                                            "ANTHROPIC_AUTH_TOKEN"};
  const RecordCase cases[] = {
      {"first configuration of an empty env", "{}", false, "{}",
       R"({"previous": {}, "written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL",
           "ANTHROPIC_AUTH_TOKEN"]})"},
      {"user values saved in managed-name order, unmanaged names ignored",
       R"({"ANTHROPIC_AUTH_TOKEN": "tok", "OTHER": "1", "ANTHROPIC_MODEL": {"n": [1]}})", false,
       "{}",
       R"({"previous": {"ANTHROPIC_MODEL": {"n": [1]}, "ANTHROPIC_AUTH_TOKEN": "tok"},
           "written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"already ours keeps the first saved values",
       R"({"ANTHROPIC_MODEL": "ours", "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"})",
       true, R"({"previous": {"ANTHROPIC_MODEL": "user's"}, "written": ["OLD_NAME"]})",
       R"({"previous": {"ANTHROPIC_MODEL": "user's"}, "written": ["OLD_NAME",
           "ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"pointed elsewhere again replaces the earlier saved values",
       R"({"ANTHROPIC_BASE_URL": "https://api.example"})", false,
       R"({"previous": {"ANTHROPIC_MODEL": "stale"}, "extra": true})",
       R"({"previous": {"ANTHROPIC_BASE_URL": "https://api.example"}, "extra": true,
           "written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"a built-in model name the document leaves out is saved after the managed names",
       R"({"ANTHROPIC_DEFAULT_OPUS_MODEL": "my-opus", "ANTHROPIC_MODEL": "mine", "OTHER": "1"})",
       false, "{}",
       R"({"previous": {"ANTHROPIC_MODEL": "mine", "ANTHROPIC_DEFAULT_OPUS_MODEL": "my-opus"},
           "written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"a name an earlier document wrote is saved when the user holds it now",
       R"({"OLD_DOC_NAME": "users-now", "ANTHROPIC_BASE_URL": "https://api.example"})", false,
       R"({"written": ["OLD_DOC_NAME"]})",
       R"({"written": ["OLD_DOC_NAME", "ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL",
           "ANTHROPIC_AUTH_TOKEN"], "previous": {"ANTHROPIC_BASE_URL": "https://api.example",
           "OLD_DOC_NAME": "users-now"}})"},
      {"written keeps strings only, without duplicates", "{}", true,
       R"({"written": [7, "ANTHROPIC_BASE_URL", null, "X", "X"]})",
       R"({"written": ["ANTHROPIC_BASE_URL", "X", "ANTHROPIC_MODEL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"a record that is not an object starts afresh", "{}", true, R"([1, 2])",
       R"({"written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
      {"written of the wrong type starts afresh", "{}", true, R"({"written": "ANTHROPIC_MODEL"})",
       R"({"written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL", "ANTHROPIC_AUTH_TOKEN"]})"},
  };
  for (const auto& c : cases) {
    const Json record =
        claude_record_after_configure(parse(c.env), c.already_ours, managed, parse(c.record));
    EXPECT_EQ(record.dump(), parse(c.expected).dump()) << c.name;
  }
}

TEST(WriteClaudeEnv, ReplacesNamesInPlaceAndAppendsNewOnesInDocumentOrder) {
  Json env = parse(R"({"ANTHROPIC_AUTH_TOKEN": "old", "KEEP": "1", "ANTHROPIC_MODEL": "mine"})");
  ClaudeRemoteConfig remote;
  remote.base_url = "https://gateway.quorvane.test";
  remote.env = parse(R"({"ANTHROPIC_MODEL": "Opus 5.5", "MAX_TOKENS": 4096, "FLAG": true})");

  write_claude_env(env, remote, " sk-new ");

  EXPECT_EQ(env.dump(), parse(R"({"ANTHROPIC_AUTH_TOKEN": " sk-new ", "KEEP": "1",
      "ANTHROPIC_MODEL": "Opus 5.5", "MAX_TOKENS": 4096, "FLAG": true,
      "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"})")
                            .dump());
}

struct RestoreCase {
  const char* name;
  const char* settings;
  const char* record;
  const char* expected;
};

TEST(RestoreClaudeEnv, RemovesEverythingWrittenAndPutsBackWhatWasThere) {
  const RestoreCase cases[] = {
      {"nothing to restore and nothing else in env: env goes, the rest stays",
       R"({"model": "opus", "env": {"ANTHROPIC_MODEL": "Opus 5.5",
           "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test", "ANTHROPIC_AUTH_TOKEN": "sk-1"},
           "theme": "dark"})",
       R"({"previous": {}, "written": ["ANTHROPIC_MODEL", "ANTHROPIC_BASE_URL",
           "ANTHROPIC_AUTH_TOKEN"]})",
       R"({"model": "opus", "theme": "dark"})"},
      {"the user's earlier values come back, names they never had stay gone",
       R"({"env": {"ANTHROPIC_MODEL": "Opus 5.5", "USER_VAR": "u",
           "ANTHROPIC_SMALL_FAST_MODEL": "Sonnet 5.5",
           "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test", "ANTHROPIC_AUTH_TOKEN": "sk-1"}})",
       R"({"previous": {"ANTHROPIC_MODEL": "claude-x", "ANTHROPIC_AUTH_TOKEN": "their-token"},
           "written": ["ANTHROPIC_MODEL", "ANTHROPIC_SMALL_FAST_MODEL", "ANTHROPIC_BASE_URL",
           "ANTHROPIC_AUTH_TOKEN"]})",
       R"({"env": {"USER_VAR": "u", "ANTHROPIC_MODEL": "claude-x",
           "ANTHROPIC_AUTH_TOKEN": "their-token"}})"},
      {"a removed name's gap takes the last member",
       R"({"env": {"A": 1, "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test", "B": 2,
           "C": 3}})",
       "{}", R"({"env": {"A": 1, "C": 3, "B": 2}})"},
      {"built-in model names go even when no record lists them",
       R"({"env": {"ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku", "KEEP": true,
           "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"}})",
       R"(["not", "an", "object"])", R"({"env": {"KEEP": true}})"},
      {"names from an earlier document are removed too",
       R"({"env": {"OLD_DOC_NAME": "x", "ANTHROPIC_BASE_URL": "https://gateway.quorvane.test"}})",
       R"({"written": ["OLD_DOC_NAME", 3], "previous": "garbage"})", R"({})"},
  };
  for (const auto& c : cases) {
    Json settings = parse(c.settings);
    restore_claude_env(settings, parse(c.record));
    EXPECT_EQ(settings.dump(), parse(c.expected).dump()) << c.name;
  }
}

// What the user had before comes back exactly, whatever the configurations wrote in between.
TEST(ClaudeEnvRoundTrip, ConfigureTwiceThenRestoreGivesBackTheUsersValues) {
  const Json original = parse(R"({"env": {"ANTHROPIC_MODEL": "claude-custom",
      "ANTHROPIC_BASE_URL": "https://proxy.example", "HTTP_PROXY": "http://p:8080"}})");
  Json settings = original;
  Json record = Json::object();

  ClaudeRemoteConfig first;
  first.base_url = kGateway;
  first.env = parse(R"({"ANTHROPIC_MODEL": "Opus 5.5", "EXTRA_DOC_NAME": "1"})");
  ClaudeRemoteConfig second;
  second.base_url = kGateway + "/v2";
  second.env = parse(R"({"ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku"})");

  for (const auto& [remote, key] : {std::pair{first, "sk-first"}, std::pair{second, "sk-2nd"}}) {
    Json& env = settings["env"];
    const bool ours = claude_env_gateway_state(env, brand()) == GatewayState::ours;
    record = claude_record_after_configure(env, ours, claude_managed_keys(remote.env), record);
    write_claude_env(env, remote, key);
  }
  EXPECT_EQ(settings["env"]["ANTHROPIC_AUTH_TOKEN"], "sk-2nd");
  EXPECT_EQ(record["previous"].dump(), parse(R"({"ANTHROPIC_MODEL": "claude-custom",
                "ANTHROPIC_BASE_URL": "https://proxy.example"})")
                                           .dump());

  restore_claude_env(settings, record);
  EXPECT_EQ(settings["env"].size(), 3u);
  for (const auto& member : original["env"].items()) {
    EXPECT_EQ(settings["env"][member.key()], member.value()) << member.key();
  }
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// Without the record: a built-in model name goes only while it holds what a build of ours wrote
// there, ANTHROPIC_SMALL_FAST_MODEL's earlier built-in value included; the user's own stay.
TEST(RemoveClaudeEnvOfOurs, TakesBuiltInNamesHoldingValuesWeWroteIncludingTheDeprecatedOne) {
  const Json built_in = built_in_claude_config(BrandProfile::compiled_in()).env;
  ASSERT_FALSE(built_in.contains("ANTHROPIC_SMALL_FAST_MODEL"));
  Json settings = Json::parse(R"({"env": {
    "ANTHROPIC_BASE_URL": "https://gw", "ANTHROPIC_AUTH_TOKEN": "sk-1",
    "ANTHROPIC_SMALL_FAST_MODEL": "Sonnet 5.5", "ANTHROPIC_MODEL": "mine",
    "ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku", "HTTP_PROXY": "http://p"}})");
  remove_claude_env_of_ours(settings, Json::object(), built_in);
  EXPECT_EQ(to_wire(settings), R"({"env":{"ANTHROPIC_MODEL":"mine","HTTP_PROXY":"http://p"}})");

  Json own = Json::parse(R"({"env": {"ANTHROPIC_SMALL_FAST_MODEL": "my-haiku"}})");
  remove_claude_env_of_ours(own, Json::object(), built_in);
  EXPECT_EQ(to_wire(own), R"({"env":{"ANTHROPIC_SMALL_FAST_MODEL":"my-haiku"}})");
}

}  // namespace
}  // namespace qv
