#include "targets/user_env.h"

#include <gtest/gtest.h>

#include "support/memory_registry.h"

namespace qv {
namespace {

using platform::RegistryType;
using platform::RegistryValue;
using testing::MemoryRegistry;

constexpr std::string_view kPrefix = "Falha ao gravar a variável de ambiente do usuário: ";

RegistryValue text(std::string t, RegistryType type = RegistryType::text) {
  return {type, std::move(t), 0, {}};
}

struct ReadCase {
  const char* label;
  std::optional<RegistryValue> stored;
  std::optional<std::string> expected;  // nullopt with `fails` false: absent
  bool fails;
};

TEST(UserEnv, ReadsTextTypesAndRefusesEveryOtherType) {
  const std::vector<ReadCase> cases = {
      {"absent", std::nullopt, std::nullopt, false},
      {"plain text", text("sk-abc"), "sk-abc", false},
      {"expandable text", text("%USERPROFILE%\\k", RegistryType::expandable_text),
       "%USERPROFILE%\\k", false},
      {"untrimmed text", text("  sk-abc \n"), "  sk-abc \n", false},
      {"empty text", text(""), "", false},
      {"number32", RegistryValue{RegistryType::number32, {}, 7, {}}, std::nullopt, true},
      {"number64", RegistryValue{RegistryType::number64, {}, 1ull << 40, {}}, std::nullopt, true},
      {"binary", RegistryValue{RegistryType::binary, {}, 0, "sk-\x01"}, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryRegistry registry;
    if (c.stored) registry.put_env("VANTREL_API_KEY", *c.stored);
    auto got = read_user_env(registry, "VANTREL_API_KEY");
    if (c.fails) {
      ASSERT_FALSE(got.has_value()) << "a value that is not text must not count as absent";
      EXPECT_EQ(got.error().kind(), ErrorKind::registry);
      EXPECT_TRUE(got.error().message().starts_with(kPrefix)) << got.error().message();
      EXPECT_NE(got.error().message().find("VANTREL_API_KEY"), std::string::npos);
    } else {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(*got, c.expected);
    }
    EXPECT_EQ(registry.broadcasts, 0);
  }
}

TEST(UserEnv, SetWritesPlainTextOverAnyTypeAndBroadcasts) {
  const std::vector<RegistryValue> earlier = {
      text("%HOME%\\old", RegistryType::expandable_text),
      RegistryValue{RegistryType::number32, {}, 1, {}},
      RegistryValue{RegistryType::binary, {}, 0, std::string("\x00\x01", 2)},
      text("sk-old"),
  };
  for (const auto& before : earlier) {
    MemoryRegistry registry;
    registry.put_env("VANTREL_API_KEY", before);
    ASSERT_TRUE(set_user_env(registry, "VANTREL_API_KEY", " sk-ção-新 ").has_value());
    const RegistryValue* after = registry.env("VANTREL_API_KEY");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->type, RegistryType::text);
    EXPECT_EQ(after->text, " sk-ção-新 ") << "stored exactly as passed";
    EXPECT_EQ(registry.broadcasts, 1);
    EXPECT_EQ(read_user_env(registry, "VANTREL_API_KEY").value(), " sk-ção-新 ");
  }
}

TEST(UserEnv, DeleteTellsWhetherTheVariableExistedAndBroadcastsOnlyThen) {
  MemoryRegistry registry;
  registry.put_env("VANTREL_API_KEY", text("sk-1"));
  registry.put_env("OTHER", text("keep"));

  auto first = delete_user_env(registry, "VANTREL_API_KEY");
  ASSERT_TRUE(first.has_value());
  EXPECT_TRUE(*first);
  EXPECT_EQ(registry.broadcasts, 1);
  EXPECT_EQ(registry.env("VANTREL_API_KEY"), nullptr);
  EXPECT_NE(registry.env("OTHER"), nullptr);

  auto second = delete_user_env(registry, "VANTREL_API_KEY");
  ASSERT_TRUE(second.has_value());
  EXPECT_FALSE(*second);
  EXPECT_EQ(registry.broadcasts, 1) << "nothing deleted, nobody told";
}

TEST(UserEnv, RegistryFailuresBecomeRegistryErrorsWithoutBroadcast) {
  MemoryRegistry registry;
  registry.put_env("VANTREL_API_KEY", text("sk-1"));
  registry.fail_reads = registry.fail_writes = registry.fail_removes = "Acesso negado.";
  const std::string expected = std::string(kPrefix) + "Acesso negado.";

  auto read = read_user_env(registry, "VANTREL_API_KEY");
  auto set = set_user_env(registry, "VANTREL_API_KEY", "sk-2");
  auto removed = delete_user_env(registry, "VANTREL_API_KEY");
  auto released = release_codex_key_variable(registry, false);
  for (const SetupError* error :
       {&read.error(), &set.error(), &removed.error(), &released.error()}) {
    EXPECT_EQ(error->kind(), ErrorKind::registry);
    EXPECT_EQ(error->message(), expected);
  }
  EXPECT_EQ(registry.broadcasts, 0);
  EXPECT_EQ(registry.env("VANTREL_API_KEY")->text, "sk-1");
}

struct ReleaseCase {
  const char* label;
  bool variable_exists;
  bool other_target_uses_it;
  bool changed;
  bool warned;
  bool remains;
};

TEST(UserEnv, SharedKeyVariableIsKeptForTheOtherTargetAndDeletedOtherwise) {
  const std::vector<ReleaseCase> cases = {
      {"other target uses it", true, true, false, true, true},
      {"other target uses it, variable already gone", false, true, false, true, false},
      {"nobody uses it", true, false, true, false, false},
      {"nobody uses it, variable already gone", false, false, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    MemoryRegistry registry;
    if (c.variable_exists) registry.put_env("VANTREL_API_KEY", text("sk-shared"));
    auto got = release_codex_key_variable(registry, c.other_target_uses_it);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->changed, c.changed);
    if (c.warned) {
      ASSERT_TRUE(got->warning.has_value());
      EXPECT_EQ(got->warning->portuguese(),
                "A variável VANTREL_API_KEY foi mantida porque outro alvo ainda a usa");
    } else {
      EXPECT_FALSE(got->warning.has_value());
    }
    EXPECT_EQ(registry.env("VANTREL_API_KEY") != nullptr, c.remains);
    EXPECT_EQ(registry.broadcasts, c.changed ? 1 : 0);
  }
}

}  // namespace
}  // namespace qv
