#include "commands/args.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const BrandProfile& brand() {
  return BrandProfile::compiled_in();
}

TEST(ArgReader, TargetIdsMustNameAnEnabledTargetExactly) {
  struct Case {
    const char* args;
    std::optional<TargetId> id;
    const char* rejection;
  };
  const std::vector<Case> cases = {
      {R"({"id":"claude_cli"})", TargetId::claude_cli, nullptr},
      {R"({"id":"claude_app","extra":1})", TargetId::claude_app, nullptr},
      {R"({"id":"codex_cli"})", std::nullopt,
       "invalid args `id` for command `detect_target`: unknown target: codex_cli"},
      {R"({"id":"Claude_CLI"})", std::nullopt,
       "invalid args `id` for command `detect_target`: unknown target: Claude_CLI"},
      {R"({"id":"claude_cli "})", std::nullopt,
       "invalid args `id` for command `detect_target`: unknown target: claude_cli "},
      {R"({})", std::nullopt,
       "invalid args `id` for command `detect_target`: command detect_target missing required "
       "key id"},
      {R"({"id":7})", std::nullopt,
       "invalid args `id` for command `detect_target`: invalid type: integer `7`, expected a "
       "string"},
      {R"({"id":null})", std::nullopt,
       "invalid args `id` for command `detect_target`: invalid type: null, expected a string"},
      {R"([])", std::nullopt,
       "invalid args `id` for command `detect_target`: command detect_target missing required "
       "key id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Json args = Json::parse(c.args);
    auto id = ArgReader("detect_target", args).target("id", brand());
    if (c.id) {
      ASSERT_TRUE(id.has_value()) << id.error();
      EXPECT_EQ(*id, *c.id);
    } else {
      ASSERT_FALSE(id.has_value());
      EXPECT_EQ(id.error(), c.rejection);
    }
  }
}

TEST(ArgReader, TextsBooleansAndOptionalTexts) {
  const Json args = Json::parse(R"({"apiKey":"sk-1","fresh":true,"none":null,"n":1})");
  ArgReader reader("probe_key", args);
  EXPECT_EQ(reader.text("apiKey").value(), "sk-1");
  EXPECT_EQ(reader.boolean("fresh").value(), true);
  EXPECT_EQ(reader.optional_text("apiKey").value(), std::optional<std::string>("sk-1"));
  EXPECT_EQ(reader.optional_text("none").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text("absent").value(), std::nullopt);
  EXPECT_EQ(reader.optional_text("n").error(),
            "invalid args `n` for command `probe_key`: invalid type: integer `1`, expected a "
            "string");
  EXPECT_EQ(reader.boolean("apiKey").error(),
            "invalid args `apiKey` for command `probe_key`: invalid type: string \"sk-1\", "
            "expected a boolean");
  EXPECT_EQ(reader.text("fresh").error(),
            "invalid args `fresh` for command `probe_key`: invalid type: boolean `true`, "
            "expected a string");
}

}  // namespace
}  // namespace qv
