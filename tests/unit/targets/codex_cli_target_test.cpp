// The Codex command-line target on a simulated machine: the generated profile, the upgrade of a
// copy too old for profile files, detection, removal with the shared key variable, install,
// uninstall and open.

#include <gtest/gtest.h>

#include <thread>

#include "targets/codex_cli.h"
#include "targets/codex_profile.h"
#include "unit/targets/codex_sandbox.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing::CodexSandbox;
using testing::read_text;
using testing::write_text;

constexpr auto kKey = "sk-codex-Zq9x-1111";
// Compared with dump() of a recorded call, so the text has to stay compact JSON: one array element
// per argument and no spaces after the commas.
const std::string kUpgradeArgs = R"(["/C","npm","install","-g","@openai/codex@latest"])";

// Joins the simulated machine to the target under test. Each box holds its own files, registry and
// recorded calls, so a test that needs a second starting state creates a second box.
struct CliSandbox : CodexSandbox {
  CodexCliTarget target() {
    // The lambda captures this and asks for remote() when the target calls it, so a target must
    // not outlive the box that made it.
    return CodexCliTarget(
        brand(), [this] { return remote(); }, registry(), testing::kFastTiming);
  }
  std::vector<std::string> steps() {
    std::vector<std::string> out;
    for (const auto& event : sink().events) out.push_back(event.message);
    return out;
  }
};

// With no copy installed, configure skips the version check and goes straight to the profile and
// the variable. It runs twice here to show that repeating it is harmless: the result is the same
// and the earlier profile survives as a backup.
TEST(CodexCliTarget, ConfigureWithoutCodexWritesTheProfileAndTheVariable) {
  CliSandbox box;
  auto target = box.target();
  auto first = target.configure(kKey, box.sink());
  ASSERT_TRUE(first) << first.error().message();
  // Not installed: no upgrade step and no version question.
  EXPECT_TRUE(box.sink().events.empty());
  EXPECT_TRUE(box.machine().calls().empty());
  // The expected text comes from the same generator the target is measured against. This checks
  // where the profile is written and that it arrives unaltered, not what the profile ought to say.
  const std::string expected = codex_profile_text(box.remote());
  EXPECT_EQ(read_text(box.profile()), expected);
  EXPECT_EQ(first->files, std::vector<std::string>{box.profile().string()});
  EXPECT_TRUE(first->backups.empty());
  EXPECT_TRUE(first->warnings.empty());
  EXPECT_FALSE(first->restart_required);
  EXPECT_EQ(box.env("VANTREL_API_KEY"), kKey);
  // Counted before the second configure below, so it covers a single run: writing the variable
  // announces the environment change exactly once.
  EXPECT_EQ(box.registry().broadcasts, 1);
  EXPECT_FALSE(fs::exists(box.config_toml())) << "config.toml is never touched";

  // Twice: the first profile is backed up and an identical one written.
  auto second = target.configure(kKey, box.sink());
  ASSERT_TRUE(second);
  // An ASSERT, because the next line indexes backups[0] and would read past the end of an empty
  // list.
  ASSERT_EQ(second->backups.size(), 1u);
  EXPECT_EQ(read_text(second->backups[0]), expected);
  EXPECT_EQ(read_text(box.profile()), expected);

  // Reads back through the target what configure left behind: the profile makes the state ours,
  // the variable supplies the key, and an absent incomplete reason means both halves are in place.
  EXPECT_EQ(target.gateway_state().value(), GatewayState::ours);
  auto key = target.key_state();
  ASSERT_TRUE(key);
  EXPECT_EQ(key->key, kKey);
  EXPECT_EQ(key->incomplete, std::nullopt);
}

// The provider name from the remote document becomes the file name and the table name inside it,
// and env_key becomes the variable's name. With acme and ACME_KEY, configure writes
// acme.config.toml and sets ACME_KEY.
TEST(CodexCliTarget, DocumentNamesDecideWhatConfigureWritesButNotTheFixedNames) {
  CliSandbox box;
  box.remote().provider = "acme";
  box.remote().env_key = "ACME_KEY";
  // A warning carried by the remote document must come out of configure twice: as Portuguese text
  // in warnings and as the structured value in warning_details.
  const NativeText fallback(TextCode::warning_built_in_config, {{"error", "HTTP 404"}});
  box.remote().warning = fallback;
  auto target = box.target();
  auto report = target.configure(kKey, box.sink());
  ASSERT_TRUE(report);
  const fs::path acme = box.codex_folder() / "acme.config.toml";
  EXPECT_EQ(report->files, std::vector<std::string>{acme.string()});
  // The newlines on both sides make sure the table header stands on a line of its own, not inside
  // a longer name or a comment.
  EXPECT_NE(read_text(acme).find("\n[model_providers.acme]\n"), std::string::npos);
  EXPECT_EQ(report->warnings, std::vector<std::string>{fallback.portuguese()});
  EXPECT_EQ(report->warning_details, std::vector<NativeText>{fallback});
  EXPECT_EQ(box.env("ACME_KEY"), kKey);
  // Detection and removal look for the fixed profile only.
  EXPECT_FALSE(fs::exists(box.profile()));
  EXPECT_EQ(target.gateway_state().value(), GatewayState::none);
  auto removed = target.unconfigure(box.sink());
  ASSERT_TRUE(removed);
  // Neither the fixed profile nor the fixed variable exists in this box, so removal has nothing to
  // do and reports no change. The acme file and ACME_KEY stay behind.
  EXPECT_FALSE(removed->changed);
  EXPECT_TRUE(fs::exists(acme));
  EXPECT_EQ(box.env("ACME_KEY"), kKey);
}

// Configure asks an installed copy for its version, upgrades it if too old, asks again, and only
// then writes. Each row picks the kind of copy, the version before and the version the upgrade
// leaves.
TEST(CodexCliTarget, ConfigureUpgradesACopyTooOldForProfiles) {
  struct Case {
    std::string name;
    bool npm;             // else the official copy
    std::string version;  // before
    // Plays two parts: it scripts what the simulated upgrade leaves behind, and when empty it
    // tells the checks below that no upgrade command may run.
    std::string after;    // what the upgrade leaves ("" = no upgrade expected)
    bool succeeds;
  };
  // 0.133.9 and 0.134.0 sit on either side of the limit: the first is upgraded, the second is
  // accepted. The official row wraps its number in a prefix, a "v" and an alpha suffix, so the
  // version must be picked out of the text. Where no number can be read, configure carries on
  // without upgrading.
  const std::vector<Case> cases = {
      {"npm copy upgraded", true, "0.133.9", "0.134.0", true},
      {"current npm copy", true, "0.134.0", "", true},
      {"official copy upgraded by the script", false, "codex-cli v0.120.5-alpha.2", "0.135.1",
       true},
      {"upgrade that changes nothing", true, "0.133.9", "0.133.9", false},
      {"unreadable version is not too old", true, "(unknown)", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliSandbox box;
    // The simulated machine keeps a tool's answer in a script named after its file, so the upgrade
    // scenario below has to overwrite the one for the right kind of copy.
    const std::string stub = c.npm ? "codex.cmd" : "codex.exe";
    if (c.npm) {
      box.install_npm_copy(c.version);
    } else {
      box.install_official_copy(c.version);
    }
    // For 0.134.0 the scenario writes a script that prints codex-cli 0.134.0 and exits with 0. In
    // the row where the version stays 0.133.9 the upgrade command is not made to fail; the second
    // version answer is what shows the copy is still too old.
    if (!c.after.empty()) {
      // The upgrade leaves a copy answering the new version.
      const std::string answer = "echo 'echo \"codex-cli " + c.after +
                                 "\"; exit 0' > \"$TB_STATE/scenario/tool-" + stub + ".sh\"";
      box.machine().scenario(c.npm ? "npm-install" : "install-script", answer);
    }
    // Differs from kKey so that both outcomes can be told apart: success must replace it, and a
    // failed upgrade must leave it.
    box.set_env("VANTREL_API_KEY", "sk-before");
    auto report = box.target().configure(kKey, box.sink());

    // Expected in every row, including those with no upgrade: the step is reported for an
    // installed copy whether or not its version turns out to be too old.
    ASSERT_FALSE(box.sink().events.empty());
    EXPECT_EQ(box.sink().events[0].step, ProgressStep::installing);
    EXPECT_EQ(box.sink().events[0].message, "Atualizando o Codex CLI");
    const auto npm_runs = box.calls_of("npm");
    const auto scripts = box.calls_of("powershell.exe");
    if (c.after.empty()) {
      EXPECT_TRUE(npm_runs.empty());
      EXPECT_TRUE(scripts.empty());
    } else if (c.npm) {
      // codex.cmd and npm both run through cmd, so all three steps are recorded under that name
      // and the upgrade is the one at index 1.
      ASSERT_EQ(box.calls_of("cmd").size(), 3u);  // version, upgrade, version
      EXPECT_EQ(box.calls_of("cmd")[1].dump(), kUpgradeArgs);
      EXPECT_TRUE(scripts.empty());
    } else {
      ASSERT_EQ(scripts.size(), 1u);
      // Only the download-and-run part is searched for in the last argument, which leaves room for
      // other text around it.
      EXPECT_NE(scripts[0].back().get<std::string>().find(
                    "irm " + box.brand().deployment.codex_install_script_url + " | iex"),
                std::string::npos);
    }
    if (c.succeeds) {
      ASSERT_TRUE(report) << report.error().message();
      EXPECT_TRUE(fs::exists(box.profile()));
      EXPECT_EQ(box.env("VANTREL_API_KEY"), kKey);
    } else {
      ASSERT_FALSE(report);
      EXPECT_EQ(report.error().kind(), ErrorKind::install_failed);
      EXPECT_EQ(report.error().detail(),
                "O Codex CLI instalado é antigo demais para o perfil da Vantrel e a atualização "
                "falhou");
      // The version check comes before any write. Moving it later would leave a profile the
      // installed copy cannot use, and a replaced key.
      EXPECT_FALSE(fs::exists(box.profile()));
      EXPECT_EQ(box.env("VANTREL_API_KEY"), "sk-before");
    }
  }
}

// The fixed profile is looked at first and settles the answer. Without it, config.toml is parsed
// and its model_provider decides.
TEST(CodexCliTarget, GatewayStateReadsTheProfileThenConfigToml) {
  struct Case {
    std::string name;
    std::optional<std::string> config;  // config.toml, nullopt: none
    bool profile;
    std::optional<GatewayState> state;  // nullopt: invalid_existing
  };
  // The text "x = = 1" is not TOML, yet its row gives ours because the profile has already
  // decided; the last row has no profile, so its unclosed string becomes an error. A provider that
  // is blank, not text, or the desktop app's own counts as none, while openai counts as other.
  const std::vector<Case> cases = {
      {"nothing", std::nullopt, false, GatewayState::none},
      {"profile", std::nullopt, true, GatewayState::ours},
      {"profile beside broken config", "x = = 1", true, GatewayState::ours},
      {"other provider", "model_provider = \"openai\"\n", false, GatewayState::other},
      {"the app's provider", "model_provider = \"vantrel-app\"\n", false, GatewayState::none},
      {"blank provider", "model_provider = \" \\t \"\n", false, GatewayState::none},
      {"provider not text", "model_provider = 3\n", false, GatewayState::none},
      {"no provider", "# only a comment\nmodel = \"m\"\n", false, GatewayState::none},
      {"not TOML", "model_provider = \"openai\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliSandbox box;
    if (c.config) write_text(box.config_toml(), *c.config);
    if (c.profile) write_text(box.profile(), codex_profile_text(box.remote()));
    auto state = box.target().gateway_state();
    if (c.state) {
      ASSERT_TRUE(state) << state.error().message();
      EXPECT_EQ(*state, *c.state);
    } else {
      ASSERT_FALSE(state);
      EXPECT_EQ(state.error().kind(), ErrorKind::invalid_existing);
      // The error has to name the config.toml path, so the user can tell which file to repair.
      EXPECT_NE(state.error().detail().find(box.config_toml().string()), std::string::npos);
    }
  }
}

// Key and reason are separate answers: a setup can be incomplete and still return the key it
// found. Only one reason is given, so the rows also settle which one wins.
TEST(CodexCliTarget, KeyStateFindsTheVariableAndWhyTheSetupIsIncomplete) {
  struct Case {
    std::string name;
    std::optional<std::string> profile;  // nullopt: none
    std::optional<std::string> variable;
    // With no copy installed there is no version to judge, so the setup can still count as
    // complete.
    std::string version;  // "" = not installed
    std::optional<std::string> key;
    std::optional<IncompleteReason> reason;
  };
  const std::string good = "model = \"m\"\n";
  // The order of precedence is unreadable profile, then too old a copy, then missing variable. A
  // key made only of blanks counts as missing, but " sk-a " comes back with its spaces, so the
  // value is tested for blankness and not trimmed. The byte 0xff cannot occur in UTF-8, which
  // makes that profile unreadable.
  const std::vector<Case> cases = {
      {"complete", good, " sk-a ", "", " sk-a ", std::nullopt},
      {"variable blank", good, " \t", "", std::nullopt, IncompleteReason::missing_api_key_variable},
      {"variable absent", good, std::nullopt, "0.134.0", std::nullopt,
       IncompleteReason::missing_api_key_variable},
      {"too old wins over the variable", good, std::nullopt, "0.133.9", std::nullopt,
       IncompleteReason::codex_too_old},
      {"broken profile wins over everything", "model = ", "sk-b", "0.133.9", "sk-b",
       IncompleteReason::profile_unreadable},
      {"profile not UTF-8", "model = \"\xff\"\n", "sk-b", "", "sk-b",
       IncompleteReason::profile_unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliSandbox box;
    if (c.profile) write_text(box.profile(), *c.profile);
    if (c.variable) box.set_env("VANTREL_API_KEY", *c.variable);
    if (!c.version.empty()) box.install_npm_copy(c.version);
    auto state = box.target().key_state();
    ASSERT_TRUE(state) << state.error().message();
    EXPECT_EQ(state->key, c.key);
    EXPECT_EQ(state->incomplete, c.reason);
  }
}

// A blank or absent variable is an incomplete setup, but one of the wrong registry type is an
// error, even beside a good profile.
TEST(CodexCliTarget, KeyStateStopsAtAVariableThatIsNotText) {
  CliSandbox box;
  write_text(box.profile(), codex_profile_text(box.remote()));
  // Stores a raw 32-bit number, 7, where the key's text is expected.
  box.registry().put_env("VANTREL_API_KEY", {platform::RegistryType::number32, {}, 7, {}});
  auto state = box.target().key_state();
  ASSERT_FALSE(state);
  EXPECT_EQ(state.error().kind(), ErrorKind::registry);
}

// The command-line tool and the desktop app share one key variable. Removal deletes the profile in
// any case, but keeps the variable while config.toml shows the app's provider pointing at our
// gateway.
TEST(CodexCliTarget, UnconfigureKeepsTheVariableWhileTheAppUsesIt) {
  // Built from the compiled-in gateway address, so the row still matches if that address changes.
  const std::string app_ours =
      "model_provider = \"vantrel-app\"\n[model_providers.vantrel-app]\n"
      "base_url = \"" +
      BrandProfile::compiled_in().gateway_base_url + "/v1\"\n";
  // Same provider name, different host: the name alone must not be enough to keep the variable.
  const std::string app_elsewhere =
      "model_provider = \"vantrel-app\"\n[model_providers.vantrel-app]\n"
      "base_url = \"https://elsewhere.example/v1\"\n";
  struct Case {
    std::string name;
    bool profile;
    bool variable;
    std::optional<std::string> config;
    bool changed;
    bool variable_after;
    bool warned;
  };
  // Removing the variable alone counts as a change, even though no file is listed. In the app_ours
  // row the profile goes, the variable stays and a warning says why; in the app_elsewhere row both
  // go without a warning.
  const std::vector<Case> cases = {
      {"profile and variable", true, true, std::nullopt, true, false, false},
      {"app still uses the variable", true, true, app_ours, true, true, true},
      {"app's provider on another host", true, true, app_elsewhere, true, false, false},
      {"only the variable", false, true, std::nullopt, true, false, false},
      {"nothing at all", false, false, std::nullopt, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CliSandbox box;
    if (c.profile) write_text(box.profile(), codex_profile_text(box.remote()));
    if (c.variable) box.set_env("VANTREL_API_KEY", kKey);
    if (c.config) write_text(box.config_toml(), *c.config);
    auto report = box.target().unconfigure(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->changed, c.changed);
    EXPECT_FALSE(fs::exists(box.profile()));
    if (c.profile) {
      EXPECT_EQ(report->files, std::vector<std::string>{box.profile().string()});
      ASSERT_EQ(report->backups.size(), 1u);
      // The removed profile has to remain recoverable, so its backup must hold the full text.
      EXPECT_EQ(read_text(report->backups[0]), codex_profile_text(box.remote()));
    } else {
      EXPECT_TRUE(report->files.empty());
      EXPECT_TRUE(report->backups.empty());
    }
    // env() answers "<absent>" for a variable that does not exist, so this compares whether it
    // exists with what the row expects.
    EXPECT_EQ(box.env("VANTREL_API_KEY") != "<absent>", c.variable_after);
    if (c.warned) {
      EXPECT_EQ(report->warnings,
                std::vector<std::string>{"A variável VANTREL_API_KEY foi mantida porque outro alvo "
                                         "ainda a usa"});
    } else {
      EXPECT_TRUE(report->warnings.empty());
    }
    // Removal reads config.toml only to decide about the variable; the file must come out with the
    // same text.
    if (c.config) {
      EXPECT_EQ(read_text(box.config_toml()), *c.config);
    }
  }
}

// config.toml decides whether the desktop app still needs the key variable, so it is read before
// anything changes: one that is not TOML stops the removal with the profile, its backups and the
// variable as they were, and the answer's "not changed" is true.
TEST(CodexCliTarget, UnconfigureWithABrokenConfigTomlChangesNothing) {
  // Each text breaks TOML in its own way: an open array, a repeated key, an open table header, an
  // unknown escape, a repeated table, a key used both as table and as value, a NUL inside a
  // string, and a missing key. The NUL text passes its length, 9, because the constructor would
  // otherwise stop at the NUL and drop the closing quote and newline.
  for (const std::string& broken : std::vector<std::string>{
           "model = [\n", "model = \"a\"\nmodel = \"b\"\n", "[x\n", "a = \"\\q\"\n", "[t]\n[t]\n",
           "a.b = 1\na = 2\n", std::string("a = \"x\0\"\n", 9), "= 1\n"}) {
    SCOPED_TRACE(broken);
    CliSandbox box;
    const std::string profile = codex_profile_text(box.remote());
    write_text(box.profile(), profile);
    write_text(box.config_toml(), broken);
    box.set_env("VANTREL_API_KEY", kKey);
    auto report = box.target().unconfigure(box.sink());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ErrorKind::invalid_existing);
    EXPECT_NE(report.error().detail().find(box.config_toml().string()), std::string::npos);
    EXPECT_EQ(read_text(box.profile()), profile);
    // Backups are checked too, since one left here would mean the removal had begun before
    // config.toml was judged.
    EXPECT_TRUE(CodexSandbox::backups_in(box.codex_folder(), "vantrel.config.toml").empty());
    EXPECT_EQ(box.env("VANTREL_API_KEY"), kKey);
    EXPECT_EQ(read_text(box.config_toml()), broken);
  }
}

// Configure writes the profile first and the variable second, and does not roll back. When the
// registry refuses, the call fails but the profile stays on disk.
TEST(CodexCliTarget, ConfigureStopsAtARegistryFailureWithTheProfileWritten) {
  CliSandbox box;
  // Makes registry writes fail with this text, which must reach the user at the end of the error
  // message.
  box.registry().fail_writes = "Acesso negado.";
  auto report = box.target().configure(kKey, box.sink());
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().kind(), ErrorKind::registry);
  EXPECT_EQ(report.error().message(),
            "Falha ao gravar a variável de ambiente do usuário: Acesso negado.");
  EXPECT_TRUE(fs::exists(box.profile()));
}

// Three boxes cover the outcomes: a copy that is found at once, one that lands where the search
// does not look, and a script that fails.
TEST(CodexCliTarget, InstallRunsTheOfficialScriptOnlyWhenMissing) {
  CliSandbox box;
  auto target = box.target();
  EXPECT_EQ(target.installation_state().value(), InstallState::not_installed);
  auto installed = target.install(box.sink());
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->status, InstallStatus::installed);
  // The official folder is searched after PATH, so the fresh copy is found at once.
  EXPECT_TRUE(installed->warnings.empty());
  ASSERT_FALSE(box.sink().events.empty());
  EXPECT_EQ(box.sink().events[0].message, "Instalando");
  EXPECT_TRUE(fs::exists(box.official_bin() / "codex.exe"));
  EXPECT_EQ(target.installation_state().value(), InstallState::installed);

  auto again = target.install(box.sink());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, InstallStatus::already_installed);
  // Still one call after two installs: the second found the copy and did not run the script again.
  EXPECT_EQ(box.calls_of("powershell.exe").size(), 1u);

  CliSandbox elsewhere;
  // Replaces the catalogue so that the script puts codex.exe in a folder outside the search.
  // Install must still succeed, with a warning in place of an error.
  write_text(elsewhere.machine().state() / "catalogue",
             "script */codex/install.ps1 $HOME/Programs/codex/codex.exe\n");
  auto unseen = elsewhere.target().install(elsewhere.sink());
  ASSERT_TRUE(unseen);
  EXPECT_EQ(unseen->warnings,
            std::vector<std::string>{"Instalado, mas o comando ainda não foi encontrado. Abra um "
                                     "novo terminal"});

  CliSandbox failing;
  // A script that exits with 1 has to surface as install_failed and not as a missing command.
  failing.machine().scenario("install-script", "echo 'download refused'; exit 1");
  auto failed = failing.target().install(failing.sink());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), ErrorKind::install_failed);
}

TEST(CodexCliTarget, UninstallRemovesTheCopyThatIsThere) {
  {
    SCOPED_TRACE("official copy");
    CliSandbox box;
    box.install_official_copy("0.134.0");
    // A file besides codex.exe, placed above the bin folder, shows that the whole official folder
    // is removed and not just the program.
    write_text(box.official_bin().parent_path() / "data.bin", "x");
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->status, UninstallStatus::uninstalled);
    EXPECT_FALSE(fs::exists(box.official_bin().parent_path()));
    EXPECT_TRUE(box.calls_of("npm").empty());
  }
  {
    SCOPED_TRACE("npm copy");
    CliSandbox box;
    box.install_npm_copy("0.134.0");
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report) << report.error().message();
    EXPECT_EQ(report->status, UninstallStatus::uninstalled);
    ASSERT_EQ(box.calls_of("npm").size(), 1u);
    EXPECT_EQ(box.calls_of("npm")[0].dump(), R"(["uninstall","-g","@openai/codex"])");
    EXPECT_FALSE(fs::exists(box.npm_bin() / "codex.cmd"));
  }
  {
    // One uninstall removes one copy, here the official one, and then looks for the tool again.
    // The npm copy is still found, so the call reports failure although part of the work is done.
    SCOPED_TRACE("both copies: the npm one remains");
    CliSandbox box;
    box.install_official_copy("0.134.0");
    box.install_npm_copy("0.134.0");
    auto report = box.target().uninstall(box.sink());
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error().kind(), ErrorKind::failed);
    EXPECT_EQ(report.error().detail(), "A ferramenta continua instalada depois da desinstalação");
    EXPECT_FALSE(fs::exists(box.official_bin()));
    EXPECT_TRUE(fs::exists(box.npm_bin() / "codex.cmd"));
  }
  {
    SCOPED_TRACE("nothing installed");
    CliSandbox box;
    auto report = box.target().uninstall(box.sink());
    ASSERT_TRUE(report);
    EXPECT_EQ(report->status, UninstallStatus::already_absent);
    // An absent tool is settled by looking for files alone, without starting any process.
    EXPECT_TRUE(box.machine().calls().empty());
  }
}

// Open refuses when no copy is found; otherwise it starts the tool in a terminal with the profile
// that configure writes under its fixed name.
TEST(CodexCliTarget, OpenStartsTheProfileInATerminal) {
  CliSandbox box;
  auto missing = box.target().open();
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::not_installed);

  box.install_npm_copy("0.134.0");
  auto opened = box.target().open();
  ASSERT_TRUE(opened) << opened.error().message();
  EXPECT_EQ(opened->method, OpenMethod::windows_terminal);
  // The terminal (wt.exe is on PATH) starts detached; give it a moment to record itself.
  const fs::path terminals = box.machine().state() / "terminals.jsonl";
  // Waits at most 500 times 20 ms, about 10 seconds, and stops as soon as the file has text. If
  // nothing is ever recorded, the check below fails instead of the test hanging.
  for (int i = 0; i < 500 && read_text(terminals).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The quotes belong to the recorded JSON and enclose the whole command, so an extra argument
  // before or after would not match.
  EXPECT_NE(read_text(terminals).find("\"command\":\"codex --profile vantrel\""),
            std::string::npos);
}

}  // namespace
}  // namespace qv
