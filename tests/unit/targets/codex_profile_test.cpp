// The Codex profile file we generate and the version the tool reports.

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "brand/brand_profile.h"
#include "net/remote_config.h"
#include "targets/codex_profile.h"

namespace qv {
namespace {

TEST(CodexVersion, ReadsTheFirstPieceThatIsAVersion) {
  struct Case {
    std::string output;
    std::optional<CodexVersion> version;
  };
  const std::vector<Case> cases = {
      {"codex-cli 0.134.0\n", CodexVersion{0, 134, 0}},
      {"codex-cli v0.120.5-alpha.2", CodexVersion{0, 120, 5}},
      {"vv1.2.3.4", CodexVersion{1, 2, 3}},
      {"+0.+133.+9", CodexVersion{0, 133, 9}},
      {"codex 1.2 then 0.133.9", CodexVersion{0, 133, 9}},  // "1.2" lacks its second dot
      {"\t0.1.2-rc1\r\n", CodexVersion{0, 1, 2}},
      {"0.1.x 4294967295.0.0", CodexVersion{4294967295u, 0, 0}},
      {"4294967296.0.0", std::nullopt},  // beyond 32 bits
      {"-1.0.0 ++1.0.0 1..0 .1.0 1.0.", std::nullopt},
      {"", std::nullopt},
      {"codex-cli", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_codex_version(c.output), c.version) << c.output;
  }
}

TEST(CodexVersion, TooOldBelowZeroDotOneThirtyFour) {
  EXPECT_TRUE(codex_too_old({0, 133, 9}));
  EXPECT_TRUE(codex_too_old({0, 0, 0}));
  EXPECT_FALSE(codex_too_old({0, 134, 0}));
  EXPECT_FALSE(codex_too_old({1, 0, 0}));
  EXPECT_FALSE(codex_too_old({1, 133, 0}));
}

TEST(CodexProfile, BuiltInDocumentGivesTheExactLines) {
  const BrandProfile brand = BrandProfile::compiled_in();
  const CodexRemoteConfig config = built_in_codex_config(brand);
  const std::string expected =
      "# Vantrel - perfil do Codex (gerado pelo Vantrel Setup). Use:  codex --profile vantrel\n"
      "model = \"gpt-6-luna\"\n"
      "model_provider = \"vantrel\"\n"
      "preferred_auth_method = \"apikey\"\n"
      "\n"
      "[model_providers.vantrel]\n"
      "name = \"Vantrel\"\n"
      "base_url = \"" +
      brand.gateway_base_url +
      "/v1\"\n"
      "wire_api = \"responses\"\n"
      "env_key = \"VANTREL_API_KEY\"\n";
  EXPECT_EQ(codex_profile_text(config), expected);
  EXPECT_EQ(codex_profile_file_name(config.provider), "vantrel.config.toml");
}

TEST(CodexProfile, ValuesNeedingEscapesStayValidTomlHoldingThemExactly) {
  CodexRemoteConfig config;
  config.provider = "ac me\"1";
  config.base_url = "https://gw.example/v1?a=\\b";
  config.model = "mödel\ttab";
  config.wire_api = "responses";
  config.env_key = "KEY";
  const std::string text = codex_profile_text(config);
  toml::table data = toml::parse(text);
  EXPECT_EQ(data["model"].value<std::string>(), config.model);
  EXPECT_EQ(data["model_provider"].value<std::string>(), config.provider);
  EXPECT_EQ(data["model_providers"][config.provider]["base_url"].value<std::string>(),
            config.base_url);
  EXPECT_EQ(data["model_providers"][config.provider]["name"].value<std::string>(), "Vantrel");
  // The comment line names the fixed profile whatever the document says.
  EXPECT_TRUE(text.starts_with(kCodexProfileHeaderLine));
  EXPECT_FALSE(text.ends_with("\n\n"));
}

}  // namespace
}  // namespace qv
