// The Codex desktop app target on a simulated machine: config.toml edited in place with the
// replaced selection remembered, its removal, detection, and the Store install, removal and
// Start menu launch.

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "core/json.h"
#include "support/toml_fixtures.h"
#include "system/processes/powershell.h"
#include "targets/codex_app.h"
#include "targets/codex_profile.h"
#include "targets/record_recovery.h"
#include "unit/targets/codex_sandbox.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::CodexSandbox;
using testing::read_text;
using testing::write_text;

constexpr auto kKey = "sk-codex-Zq9x-2222";
constexpr auto kAppId = "OpenAI.Codex_2p2nqsd0c76g0!App";
constexpr auto kKeptWarning =
    "A variável VANTREL_API_KEY foi mantida porque outro alvo ainda a usa";

struct AppSandbox : CodexSandbox {
  CodexAppTarget target() {
    return CodexAppTarget(
        brand(), [this] { return remote(); }, registry(), testing::kFastTiming);
  }
  std::string ours_section() {
    return "[model_providers.vantrel-app]\nname = \"Vantrel\"\nbase_url = \"" + remote().base_url +
           "\"\nwire_api = \"responses\"\nenv_key = \"VANTREL_API_KEY\"\n";
  }
  std::optional<Json> record() {
    if (!fs::exists(state_file())) return std::nullopt;
    Json state = Json::parse(read_text(state_file()));
    if (!state.contains("codex_app")) return std::nullopt;
    return state["codex_app"];
  }
  void install_package() {
    write_text(machine().state() / "appx" / "OpenAI.Codex", "");
    write_text(machine().state() / "startapps" / kAppId, "");
  }
};

TEST(CodexAppTarget, ConfigureWithoutConfigTomlCreatesItAndRemembersNothing) {
  AppSandbox box;
  auto report = box.target().configure(kKey, box.sink());
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_EQ(read_text(box.config_toml()),
            "model = \"gpt-6-luna\"\nmodel_provider = \"vantrel-app\"\n\n" + box.ours_section());
  EXPECT_EQ(report->files, std::vector<std::string>{box.config_toml().string()});
  EXPECT_TRUE(report->backups.empty());
  EXPECT_FALSE(report->restart_required);
  EXPECT_EQ(box.record(), std::nullopt);
  EXPECT_EQ(box.env("VANTREL_API_KEY"), kKey);
  EXPECT_EQ(box.target().gateway_state().value(), GatewayState::ours);

  // Removing it leaves no trace of ours; the file itself stays.
  auto removed = box.target().unconfigure(box.sink());
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(read_text(box.config_toml()), "");
  EXPECT_EQ(box.env("VANTREL_API_KEY"), "<absent>");
}

TEST(CodexAppTarget, CommentsAndOtherTablesSurviveConfigureAndUnconfigure) {
  for (const auto& fixture : testing::toml_fixtures()) {
    SCOPED_TRACE(fixture.name);
    AppSandbox box;
    toml::table before;
    try {
      before = toml::parse(fixture.text);
    } catch (const toml::parse_error&) {
      continue;  // the refused inputs have tests of their own
    }
    if (before["model_providers"] && !before["model_providers"].is_table()) continue;
    write_text(box.config_toml(), fixture.text);

    auto configured = box.target().configure(kKey, box.sink());
    ASSERT_TRUE(configured) << configured.error().message();
    ASSERT_EQ(configured->backups.size(), 1u);
    EXPECT_EQ(read_text(configured->backups[0]), fixture.text);
    toml::table after = toml::parse(read_text(box.config_toml()));
    EXPECT_EQ(after["model_provider"].value<std::string>(), "vantrel-app");
    EXPECT_EQ(after["model"].value<std::string>(), "gpt-6-luna");
    // Everything we do not own reads the same.
    toml::table others = after;
    toml::table expected_others = before;
    for (auto* table : {&others, &expected_others}) {
      table->erase("model");
      table->erase("model_provider");
      if (auto* providers = (*table)["model_providers"].as_table()) {
        providers->erase("vantrel-app");
        if (providers->empty()) table->erase("model_providers");
      }
    }
    EXPECT_EQ(others, expected_others);
    // What was selected before, and only text values.
    Json previous = Json::object();
    for (const char* key : {"model", "model_provider"}) {
      if (auto text = before[key].value<std::string>()) previous[key] = *text;
    }
    const bool ours_before =
        before["model_provider"].value<std::string>() == "vantrel-app" &&
        before["model_providers"]["vantrel-app"]["base_url"].value<std::string>().has_value();
    if (!ours_before) {
      ASSERT_TRUE(box.record().has_value());
      EXPECT_EQ(box.record()->dump(), Json({{"previous", previous}}).dump());
    }

    auto removed = box.target().unconfigure(box.sink());
    ASSERT_TRUE(removed) << removed.error().message();
    toml::table restored = toml::parse(read_text(box.config_toml()));
    EXPECT_EQ(restored["model_providers"]["vantrel-app"].node(), nullptr);
    if (!ours_before && !before["model_providers"]["vantrel-app"]) {
      EXPECT_EQ(restored, before);
    }
    EXPECT_EQ(box.record(), std::nullopt);
  }
}

TEST(CodexAppTarget, AUserFileComesBackByteForByte) {
  const std::string original =
      "# my Codex setup\n"
      "model = \"gpt-5\"   # the usual one\n"
      "model_provider = \"openai\"\n"
      "approval_policy = \"never\"\n"
      "\n"
      "# providers I use\n"
      "[model_providers.openai]\n"
      "name = \"OpenAI\"\n"
      "base_url = \"https://api.openai.com/v1\"\n"
      "\n"
      "[profiles.fast]\n"
      "model = 'gpt-5-mini'\n";
  AppSandbox box;
  write_text(box.config_toml(), original);
  auto first = box.target().configure(kKey, box.sink());
  ASSERT_TRUE(first) << first.error().message();
  const std::string configured = read_text(box.config_toml());
  EXPECT_EQ(configured,
            "# my Codex setup\n"
            "model = \"gpt-6-luna\"   # the usual one\n"
            "model_provider = \"vantrel-app\"\n"
            "approval_policy = \"never\"\n"
            "\n"
            "# providers I use\n"
            "[model_providers.openai]\n"
            "name = \"OpenAI\"\n"
            "base_url = \"https://api.openai.com/v1\"\n"
            "\n" +
                box.ours_section() +
                "\n"
                "[profiles.fast]\n"
                "model = 'gpt-5-mini'\n");
  EXPECT_EQ(box.record()->dump(), R"({"previous":{"model":"gpt-5","model_provider":"openai"}})");

  // A second configure keeps what the first one remembered.
  box.remote().model = "gpt-7";
  ASSERT_TRUE(box.target().configure(kKey, box.sink()));
  EXPECT_EQ(box.record()->dump(), R"({"previous":{"model":"gpt-5","model_provider":"openai"}})");

  auto removed = box.target().unconfigure(box.sink());
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(read_text(box.config_toml()), original);
  EXPECT_TRUE(removed->changed);
  EXPECT_EQ(removed->files, std::vector<std::string>{box.config_toml().string()});
  ASSERT_EQ(removed->backups.size(), 1u);
  EXPECT_EQ(box.record(), std::nullopt);
  EXPECT_EQ(box.env("VANTREL_API_KEY"), "<absent>");
}

TEST(CodexAppTarget, UnconfigurePutsBackOnlyWhatWasThere) {
  struct Case {
    std::string name;
    std::string file;
    std::optional<std::string> record;  // state.json content
    std::string after;
    bool rewritten;
  };
  const std::string ours = "[model_providers.vantrel-app]\nbase_url = \"https://127.0.0.1/v1\"\n";
  const std::vector<Case> cases = {
      {"no model before",
       "model_provider = \"vantrel-app\"\nmodel = \"gpt-6-luna\"\nx = 1\n" + ours,
       R"({"codex_app":{"previous":{"model_provider":"openai"}}})",
       "model_provider = \"openai\"\nx = 1\n", true},
      {"no record", "model = \"m\"\nmodel_provider = \"vantrel-app\"\nx = 1\n" + ours, std::nullopt,
       "x = 1\n", true},
      {"record that is not an object", "model_provider = \"vantrel-app\"\n",
       R"({"codex_app":{"previous":[1]}})", "", true},
      {"selection left but provider gone", "model = \"m\"\nmodel_provider = \"vantrel-app\"\n",
       R"({"codex_app":{"previous":{"model":"a","model_provider":"b"}}})",
       "model = \"a\"\nmodel_provider = \"b\"\n", true},
      {"provider table left, other selection", "model_provider = \"openai\"\n" + ours, std::nullopt,
       "model_provider = \"openai\"\n", true},
      {"nothing of ours", "model_provider = \"openai\" # keep\n", std::nullopt,
       "model_provider = \"openai\" # keep\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSandbox box;
    write_text(box.config_toml(), c.file);
    if (c.record) write_text(box.state_file(), *c.record);
    box.set_env("VANTREL_API_KEY", kKey);
    auto report = box.target().unconfigure(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(read_text(box.config_toml()), c.after);
    EXPECT_EQ(report->files.size(), c.rewritten ? 1u : 0u);
    EXPECT_EQ(CodexSandbox::backups_in(box.codex_folder(), "config.toml").size(),
              c.rewritten ? 1u : 0u);
    if (c.rewritten) {
      EXPECT_EQ(box.record(), std::nullopt);
    }
    // The variable goes either way: the command-line profile does not exist.
    EXPECT_TRUE(report->changed);
    EXPECT_EQ(box.env("VANTREL_API_KEY"), "<absent>");
  }
}

// The record of the replaced selection is damaged: the copy of the state file kept after its last
// save still holds it; without that copy, the backup made right before the configuration does;
// when even that cannot tell (configured twice, so the newest backup is ours), only ours goes and
// the warning names the backup the user may restore from.
TEST(CodexAppTarget, ADamagedRecordStillGivesBackTheUsersSelectionOrSaysSo) {
  const std::string original =
      "# mine\nmodel = \"gpt-5\"\nmodel_provider = \"openai\"\n[x]\ny = 1\n";
  enum class Lost { state_file, kept_copy_too, configured_twice };
  for (const Lost lost : {Lost::state_file, Lost::kept_copy_too, Lost::configured_twice}) {
    SCOPED_TRACE(static_cast<int>(lost));
    AppSandbox box;
    write_text(box.config_toml(), original);
    auto configured = box.target().configure(kKey, box.sink());
    ASSERT_TRUE(configured) << configured.error().message();
    ASSERT_EQ(configured->backups.size(), 1u);
    if (lost == Lost::configured_twice) {
      ASSERT_TRUE(box.target().configure(kKey, box.sink()));
    }
    write_text(box.state_file(), read_text(box.state_file()) + std::string(4, '\0'));
    if (lost != Lost::state_file) {
      fs::remove(box.state_file().parent_path() / "state.json.last-good");
    }

    ::testing::internal::CaptureStderr();
    auto removed = box.target().unconfigure(box.sink());
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(removed) << removed.error().message();
    ASSERT_EQ(removed->backups.size(), 1u);
    switch (lost) {
      case Lost::state_file:
        EXPECT_EQ(read_text(box.config_toml()), original);
        EXPECT_TRUE(removed->warnings.empty());
        break;
      case Lost::kept_copy_too:
        EXPECT_EQ(read_text(box.config_toml()), original);
        EXPECT_EQ(removed->warning_details,
                  std::vector<NativeText>{recovered_from_backup_warning(configured->backups[0])});
        break;
      case Lost::configured_twice:
        EXPECT_EQ(read_text(box.config_toml()), "# mine\n[x]\ny = 1\n");
        EXPECT_EQ(removed->warning_details, std::vector<NativeText>{not_recovered_warning(
                                                removed->backups[0], configured->backups[0])});
        break;
    }
    EXPECT_EQ(box.env("VANTREL_API_KEY"), "<absent>");
  }
}

TEST(CodexAppTarget, TheVariableStaysWhileTheCommandLineProfileExists) {
  AppSandbox box;
  write_text(box.profile(), codex_profile_text(box.remote()));
  ASSERT_TRUE(box.target().configure(kKey, box.sink()));
  auto report = box.target().unconfigure(box.sink());
  ASSERT_TRUE(report);
  EXPECT_EQ(report->warnings, std::vector<std::string>{kKeptWarning});
  EXPECT_EQ(box.env("VANTREL_API_KEY"), kKey);

  AppSandbox empty;
  auto nothing = empty.target().unconfigure(empty.sink());
  ASSERT_TRUE(nothing);
  EXPECT_FALSE(nothing->changed);
  EXPECT_TRUE(nothing->files.empty());
  EXPECT_TRUE(nothing->warnings.empty());
}

TEST(CodexAppTarget, InvalidConfigTomlIsRefusedBeforeAnythingChanges) {
  for (const std::string& text :
       {std::string("model = \"a\"\nmodel = \"b\"\n"), std::string("model_providers = 3\n"),
        std::string("model_providers = [\"a\"]\n# kept\n"), std::string("[x\n")}) {
    SCOPED_TRACE(text);
    AppSandbox box;
    write_text(box.config_toml(), text);
    auto report = box.target().configure(kKey, box.sink());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ErrorKind::invalid_existing);
    EXPECT_NE(report.error().detail().find(box.config_toml().string()), std::string::npos);
    EXPECT_EQ(read_text(box.config_toml()), text);
    EXPECT_FALSE(fs::exists(box.state_file()));
    EXPECT_EQ(box.env("VANTREL_API_KEY"), "<absent>");
    EXPECT_TRUE(CodexSandbox::backups_in(box.codex_folder(), "config.toml").empty());
  }
}

TEST(CodexAppTarget, DetectionReadsTheSelectedProviderAndItsVariable) {
  const std::string gateway = BrandProfile::compiled_in().gateway_base_url;
  struct Case {
    std::string name;
    std::optional<std::string> file;
    std::optional<GatewayState> state;  // nullopt: invalid_existing
    std::string variable;               // the name KeyState reads
  };
  const std::vector<Case> cases = {
      {"no file", std::nullopt, GatewayState::none, "VANTREL_API_KEY"},
      {"ours",
       "model_provider = \"vantrel-app\"\n[model_providers.vantrel-app]\nbase_url = \"" + gateway +
           "/v1\"\nenv_key = \"MY_KEY\"\n",
       GatewayState::ours, "MY_KEY"},
      {"ours, inline table",
       "model_provider = \"vantrel-app\"\nmodel_providers = { vantrel-app = "
       "{ base_url = \"" +
           gateway + "\" } }\n",
       GatewayState::ours, "VANTREL_API_KEY"},
      {"our provider on another host",
       "model_provider = \"vantrel-app\"\n[model_providers.vantrel-app]\nbase_url = "
       "\"https://evil.example/v1\"\n",
       GatewayState::other, "VANTREL_API_KEY"},
      {"our provider without an address", "model_provider = \"vantrel-app\"\n", GatewayState::other,
       "VANTREL_API_KEY"},
      {"another provider", "model_provider = \"openai\"\n", GatewayState::other, "VANTREL_API_KEY"},
      {"blank provider", "model_provider = \"  \"\n", GatewayState::none, "VANTREL_API_KEY"},
      {"not TOML", "model_provider = \n", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppSandbox box;
    if (c.file) write_text(box.config_toml(), *c.file);
    auto state = box.target().gateway_state();
    auto key = box.target().key_state();
    if (!c.state) {
      ASSERT_FALSE(state);
      EXPECT_EQ(state.error().kind(), ErrorKind::invalid_existing);
      ASSERT_FALSE(key);
      EXPECT_EQ(key.error().kind(), ErrorKind::invalid_existing);
      continue;
    }
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(*state, *c.state);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, std::nullopt);
    EXPECT_EQ(key->incomplete, IncompleteReason::missing_api_key_variable);
    box.set_env(c.variable, "sk-found ");
    key = box.target().key_state();
    ASSERT_TRUE(key);
    EXPECT_EQ(key->key, "sk-found ");
    EXPECT_EQ(key->incomplete, std::nullopt);
  }

  AppSandbox broken;
  broken.registry().put_env("VANTREL_API_KEY",
                            {platform::RegistryType::binary, {}, 0, std::string("\x01\x02")});
  auto key = broken.target().key_state();
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error().kind(), ErrorKind::registry);
}

TEST(CodexAppTarget, InstallsFromTheStoreAndFindsThePackageOrTheStartMenuEntry) {
  AppSandbox box;
  auto target = box.target();
  EXPECT_EQ(target.installation_state().value(), InstallState::not_installed);
  auto installed = target.install(box.sink());
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->status, InstallStatus::installed);
  ASSERT_FALSE(box.sink().events.empty());
  EXPECT_EQ(box.sink().events[0].message, "Instalando");
  const auto winget = box.calls_of("winget");
  ASSERT_EQ(winget.size(), 2u);
  EXPECT_EQ(
      winget[1].dump(),
      R"(["install","--id","9PLM9XGG6VKS","-s","msstore","--accept-package-agreements","--accept-source-agreements"])");
  EXPECT_EQ(target.installation_state().value(), InstallState::installed);
  EXPECT_EQ(target.install(box.sink())->status, InstallStatus::already_installed);

  // Only a Start menu entry: installed all the same.
  AppSandbox listed;
  write_text(listed.machine().state() / "startapps" / kAppId, "");
  EXPECT_EQ(listed.target().installation_state().value(), InstallState::installed);

  // Without winget the Store page opens.
  AppSandbox no_winget;
  fs::remove(no_winget.machine().root() / "bin" / "winget");
  auto page = no_winget.target().install(no_winget.sink());
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->status, InstallStatus::opened_page);
  EXPECT_EQ(no_winget.sink().opened,
            std::vector<std::string>{no_winget.brand().deployment.codex_store_url});
}

TEST(CodexAppTarget, UninstallUsesTheAppxPackageOrWingetFromTheStore) {
  {
    SCOPED_TRACE("AppX package");
    AppSandbox box;
    box.install_package();
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->status, UninstallStatus::uninstalled);
    EXPECT_TRUE(box.calls_of("winget").empty());
    EXPECT_FALSE(fs::exists(box.machine().state() / "appx" / "OpenAI.Codex"));
  }
  {
    SCOPED_TRACE("only a Start menu entry");
    AppSandbox box;
    ASSERT_TRUE(box.target().install(box.sink()));
    fs::remove(box.machine().state() / "appx" / "OpenAI.Codex");
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->status, UninstallStatus::uninstalled);
    const auto winget = box.calls_of("winget");
    ASSERT_FALSE(winget.empty());
    EXPECT_EQ(
        winget.back().dump(),
        R"(["uninstall","--id","9PLM9XGG6VKS","-s","msstore","--silent","--accept-source-agreements"])");
  }
  {
    SCOPED_TRACE("still listed afterwards");
    AppSandbox box;
    box.install_package();
    box.machine().scenario("appx-remove", "rm -f \"$TB_STATE/appx/OpenAI.Codex\"; exit 0");
    auto report = box.target().uninstall(box.sink());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ErrorKind::failed);
  }
  {
    SCOPED_TRACE("absent");
    AppSandbox box;
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, UninstallStatus::already_absent);
  }
}

TEST(CodexAppTarget, OpensTheStartMenuEntryThroughTheShell) {
  AppSandbox box;
  auto missing = box.target().open();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::not_installed);

  box.install_package();
  auto opened = box.target().open();
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->method, OpenMethod::shell_app);
  EXPECT_EQ(read_text(box.machine().state() / "started.txt"), std::string("app ") + kAppId + "\n");
  const auto scripts = box.calls_of("powershell.exe");
  ASSERT_FALSE(scripts.empty());
  EXPECT_EQ(scripts.back().back().get<std::string>(),
            std::string(kPowerShellPreamble) +
                "$id=(Get-StartApps | Where-Object { $_.AppID -like 'OpenAI.Codex_*!App' } | "
                "Select-Object -First 1).AppID; if ($id) { Start-Process -FilePath 'explorer.exe' "
                "-ArgumentList \"shell:AppsFolder\\$id\"; 'yes' } else { 'no' }");
}

}  // namespace
}  // namespace qv
