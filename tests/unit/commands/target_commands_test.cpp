#include "commands/target_commands.h"

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "keys/key_store.h"
#include "support/memory_credential_store.h"
#include "support/recording_sink.h"
#include "support/same_secret.h"
#include "system/files/notices.h"
#include "unit/commands/fakes.h"

namespace qv {
namespace {

using qv::testing::MemoryCredentialStore;
using qv::testing::RecordingSink;
using qv::testing::same_secret;
using testing_support::FakeTarget;

struct Fixture {
  MemoryCredentialStore credentials;
  KeyStore keys{credentials, KeyStore::brand_entry()};
  FakeTarget target{TargetId::claude_cli};
  RecordingSink sink;

  void store(const std::optional<std::string>& key) {
    if (key) credentials.put(KeyStore::brand_entry(), *key);
  }
  std::optional<std::string> stored() const { return credentials.stored(KeyStore::brand_entry()); }
};

TEST(DetectTarget, DecidesTheConfigurationFromGatewayToolKeyAndStoredKey) {
  // The tool's key is held as a view so the table stays trivially destructible: GCC 12 at -O3
  // otherwise takes the array's clean-up path for a read of unset optionals.
  struct Case {
    const char* name;
    GatewayState gateway;
    std::optional<std::string_view> tool_key;
    std::optional<IncompleteReason> tool_incomplete;
    std::optional<std::string> stored;
    ConfigurationState configuration;
    std::optional<std::string> masked;
    std::optional<IncompleteReason> reason;
  };
  const Case cases[] = {
      {"no gateway setting", GatewayState::none, "sk-tool-1111", std::nullopt, "sk-a",
       ConfigurationState::none, std::nullopt, std::nullopt},
      {"pointed elsewhere hides the tool's key", GatewayState::other, "sk-tool-1111", std::nullopt,
       "sk-a", ConfigurationState::other, std::nullopt, std::nullopt},
      {"same key", GatewayState::ours, "sk-same-2222", std::nullopt, "sk-same-2222",
       ConfigurationState::ours, "sk-****2222", std::nullopt},
      {"different key", GatewayState::ours, "sk-tool-3333", std::nullopt, "sk-stored-4444",
       ConfigurationState::ours_other_key, "sk-****3333", std::nullopt},
      {"a prefix is not the same key", GatewayState::ours, "sk-abc", std::nullopt, "sk-abcd",
       ConfigurationState::ours_other_key, "sk-****-abc", std::nullopt},
      {"no stored key", GatewayState::ours, "sk-tool-5555", std::nullopt, std::nullopt,
       ConfigurationState::ours, "sk-****5555", std::nullopt},
      {"no key in the tool", GatewayState::ours, std::nullopt, std::nullopt, "sk-a",
       ConfigurationState::ours, std::nullopt, std::nullopt},
      {"incomplete without a key", GatewayState::ours, std::nullopt,
       IncompleteReason::missing_api_key, "sk-a", ConfigurationState::ours_incomplete, std::nullopt,
       IncompleteReason::missing_api_key},
      {"incomplete still shows the tool's key", GatewayState::ours, "sk-tool-6666",
       IncompleteReason::codex_too_old, "sk-other", ConfigurationState::ours_incomplete,
       "sk-****6666", IncompleteReason::codex_too_old},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.target.gateway = c.gateway;
    f.target.keys = KeyState{c.tool_key ? std::optional<std::string>(*c.tool_key) : std::nullopt,
                             c.tool_incomplete};
    f.store(c.stored);
    auto report = detect_target(f.target, f.keys);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->install, InstallState::installed);
    EXPECT_EQ(report->configuration, c.configuration);
    EXPECT_EQ(report->disk_key_masked, c.masked);
    EXPECT_EQ(report->incomplete_reason, c.reason);
  }
}

TEST(DetectTarget, AnUnreadableKeyStoreCountsAsNoKeyAndIsReportedOnStderr) {
  Fixture f;
  f.credentials.fail(MemoryCredentialStore::Operation::read,
                     platform::CredentialError{platform::CredentialFailure::unreachable, "no bus"});
  f.target.gateway = GatewayState::ours;
  f.target.keys = KeyState{"sk-tool-7777", std::nullopt};
  ::testing::internal::CaptureStderr();
  auto report = detect_target(f.target, f.keys);
  const std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->configuration, ConfigurationState::ours);
  EXPECT_EQ(err,
            "Falha ao acessar o Gerenciador de Credenciais do Windows: Couldn't access platform "
            "secure storage: no bus\n");
}

TEST(DetectTarget, AFailingReadIsTheRejection) {
  Fixture f;
  f.target.gateway = fail(ErrorKind::invalid_existing, "settings.json");
  auto report = detect_target(f.target, f.keys);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().kind(), ErrorKind::invalid_existing);
}

TEST(ConfigureTarget, SettlesTheKeyBeforeWritingAnything) {
  {
    SCOPED_TRACE("a given key is checked, trimmed and stored first");
    Fixture f;
    f.store("sk-old");
    auto report = configure_target(f.target, f.keys, std::string(" \tsk-new-1234\n"), f.sink);
    ASSERT_TRUE(report.has_value());
    EXPECT_TRUE(same_secret(f.stored(), "sk-new-1234"));
    EXPECT_TRUE(same_secret(f.target.configured_with, "sk-new-1234"));
    EXPECT_EQ(f.sink.lines(), (std::vector<std::string>{"configuring:", "configured:"}));
  }
  {
    SCOPED_TRACE("no key given: the stored one");
    Fixture f;
    f.store("sk-stored-9999");
    ASSERT_TRUE(configure_target(f.target, f.keys, std::nullopt, f.sink).has_value());
    EXPECT_TRUE(same_secret(f.target.configured_with, "sk-stored-9999"));
  }
  {
    SCOPED_TRACE("no key at all");
    Fixture f;
    auto report = configure_target(f.target, f.keys, std::nullopt, f.sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().kind(), ErrorKind::no_key);
    EXPECT_TRUE(f.sink.events.empty());
    EXPECT_FALSE(f.target.configured_with.has_value());
  }
  {
    SCOPED_TRACE("a stored key with a control character is never written into a tool");
    Fixture f;
    f.store("sk-abc\r\nX-Injected: yes");
    auto report = configure_target(f.target, f.keys, std::nullopt, f.sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().kind(), ErrorKind::invalid_key);
    EXPECT_FALSE(f.target.configured_with.has_value());
    auto given = configure_target(f.target, f.keys, std::string("sk-abc\0def", 10), f.sink);
    ASSERT_FALSE(given.has_value());
    EXPECT_EQ(given.error().kind(), ErrorKind::invalid_key);
    EXPECT_FALSE(f.target.configured_with.has_value());
  }
  {
    SCOPED_TRACE("a placeholder is refused and nothing is stored");
    Fixture f;
    auto report = configure_target(f.target, f.keys, std::string("<sua chave>"), f.sink);
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error().kind(), ErrorKind::invalid_key);
    EXPECT_EQ(f.credentials.writes(), 0);
    EXPECT_TRUE(f.sink.events.empty());
  }
}

TEST(ConfigureTarget, AFailedConfigureKeepsTheNewKeyAndSendsNoClosingEvent) {
  Fixture f;
  f.target.configure_result = fail(ErrorKind::invalid_existing, "x");
  auto report = configure_target(f.target, f.keys, std::string("sk-new-1234"), f.sink);
  ASSERT_FALSE(report.has_value());
  EXPECT_TRUE(same_secret(f.stored(), "sk-new-1234"));
  EXPECT_EQ(f.sink.lines(), std::vector<std::string>{"configuring:"});
}

TEST(InstallAndUnconfigure, SendTheirClosingEventOnlyOnSuccess) {
  Fixture f;
  f.target.install_result = InstallReport{InstallStatus::already_installed, {}};
  ASSERT_TRUE(install_target(f.target, f.sink).has_value());
  f.target.install_result = fail(ErrorKind::install_timeout);
  ASSERT_FALSE(install_target(f.target, f.sink).has_value());
  ASSERT_TRUE(unconfigure_target(f.target, f.sink).has_value());
  f.target.unconfigure_result = fail(ErrorKind::io, "x");
  ASSERT_FALSE(unconfigure_target(f.target, f.sink).has_value());
  EXPECT_EQ(f.sink.lines(),
            (std::vector<std::string>{"installing:Instalando", "installed:Instalação concluída",
                                      "installing:Instalando",
                                      "unconfiguring:Removendo a configuração da Quorvane",
                                      "unconfigured:Configuração removida",
                                      "unconfiguring:Removendo a configuração da Quorvane"}));
}

// What the plumbing tells the user on the way (a damaged state file set aside) comes with the
// answer's own warnings.
TEST(InstallAndUnconfigure, NoticesOfThePlumbingAreWarningsOfTheAnswer) {
  Fixture f;
  const NativeText notice(TextCode::warning_state_set_aside, {{"path", Json("/x/state.json.u")}});
  f.target.on_change = [&] { tell_user(notice); };
  auto removed = unconfigure_target(f.target, f.sink);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(removed->warning_details, std::vector<NativeText>{notice});
  f.store("sk-stored-1234");
  auto configured = configure_target(f.target, f.keys, std::nullopt, f.sink);
  ASSERT_TRUE(configured.has_value());
  EXPECT_EQ(configured->warning_details, std::vector<NativeText>{notice});
  tell_user(notice);  // with no command running, nobody collects it
}

TEST(Reports, BridgeFormsKeepMemberOrder) {
  ConfigureReport configure{true,
                            {"/h/.claude/settings.json"},
                            {"/h/.claude/settings.json.bak-20261214-101010"},
                            {},
                            false};
  EXPECT_EQ(
      to_wire(configure.to_json()),
      R"({"changed":true,"files":["/h/.claude/settings.json"],"backups":["/h/.claude/settings.json.bak-20261214-101010"],"warnings":[],"warning_details":[],"restart_required":false})");
  EXPECT_EQ(
      to_wire(configure.to_configure_json()),
      R"({"files":["/h/.claude/settings.json"],"backups":["/h/.claude/settings.json.bak-20261214-101010"],"warnings":[],"warning_details":[],"restart_required":false})");
  DetectReport detect{InstallState::not_installed, ConfigurationState::ours_incomplete,
                      std::nullopt, IncompleteReason::missing_api_key};
  EXPECT_EQ(
      to_wire(detect.to_json()),
      R"({"install":"not_installed","configuration":"vantrel_incomplete","disk_key_masked":null,"incomplete_reason":"missing_api_key"})");
  UninstallReport uninstall{.status = UninstallStatus::already_absent};
  uninstall.warn(NativeText(TextCode::warning_reopen_app));
  EXPECT_EQ(
      to_wire(uninstall.to_json()),
      R"({"status":"already_absent","warnings":["Feche o aplicativo por completo e abra de novo para aplicar a configuração"],)"
      R"("warning_details":[{"code":"native.warning.reopenApp","params":{}}],"leftovers":[]})");
  EXPECT_EQ(to_wire(OpenReport{OpenMethod::windows_terminal}.to_json()),
            R"({"method":"windows_terminal"})");
}

}  // namespace
}  // namespace qv
