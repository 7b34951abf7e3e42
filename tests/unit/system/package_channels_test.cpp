/*
 * Runs the install and uninstall channels (PowerShell script, winget, npm, appx) on a
 * ToolboxMachine, whose programs record their arguments and follow a scenario when one is set. A
 * test builds the machine, then a RecordingSink, runs a channel with short timings, and checks the
 * recorded calls, the files left behind and the returned value or error. The rules that turn a
 * failed uninstall into an error kind are also tested alone as tables, result code before text,
 * and the channel tests expect matching kinds from whole runs.
 */
#include <gtest/gtest.h>

#include "support/quick_timing.h"
#include "support/recording_sink.h"
#include "support/toolbox_machine.h"
#include "system/processes/failure_codes.h"
#include "system/processes/package_channels.h"
#include "system/processes/powershell.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::RecordingSink;
using testing::ToolboxMachine;
using testing::write_text;
namespace fs = std::filesystem;

// The base timing for all tests here. A test that needs a particular tick or limit copies it and
// changes that one field.
constexpr ProcessTiming kQuick = testing::kQuickTiming;

using Args = std::vector<std::string>;

Args argv_of(const nlohmann::json& call) {
  return call["argv"].get<Args>();
}

// One successful and one failing run share the machine, so the order matters: the first has to
// leave no temporary file for the count after the second to mean anything.
TEST(InstallScript, RunsThePreambleAndTheOfficialScriptThroughPowerShell) {
  ToolboxMachine machine;
  RecordingSink sink;
  const std::string address = "https://127.0.0.1:47805/claude/install.ps1";
  auto done = run_install_script(TargetId::claude_cli, "claude", address, sink, kQuick);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  const auto calls = machine.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["program"], "powershell.exe");
  // The whole script is a single argument after -Command: the preamble, then the settings, then
  // the download piped to iex. TLS 1.2 has to be set before irm, because the setting applies to
  // connections opened after it.
  EXPECT_EQ(
      argv_of(calls[0]),
      (Args{
          "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
          std::string(kPowerShellPreamble) +
              "$ProgressPreference='SilentlyContinue';[Net.ServicePointManager]::SecurityProtocol="
              "[Net.SecurityProtocolType]::Tls12;irm " +
              address + " | iex"}));
  EXPECT_TRUE(fs::is_regular_file(machine.home() / ".local" / "bin" / "claude.exe"));
  // A successful run keeps no log, so the one file counted after the failing run must be that
  // run's log.
  EXPECT_TRUE(machine.temp_files().empty());

  // A failing script: the log lines and the log, kept.
  machine.scenario("install-script", "echo 'Download failed: 503' >&2; exit 1");
  auto failed = run_install_script(TargetId::claude_cli, "claude", address, sink, kQuick);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), ErrorKind::install_failed);
  ASSERT_EQ(machine.temp_files().size(), 1u);
  // The detail joins the line the script wrote to stderr with the path of the kept log in
  // parentheses.
  EXPECT_EQ(failed.error().detail(),
            "Download failed: 503 (" + machine.temp_files()[0].string() + ")");
}

// Each block has a machine of its own, so calls and scenarios do not carry over from one condition
// to the next.
TEST(WingetAvailable, MeansStartedAndExitedWithZero) {
  {
    ToolboxMachine machine;
    EXPECT_TRUE(winget_available(kQuick));
    ASSERT_EQ(machine.calls().size(), 1u);
    EXPECT_EQ(argv_of(machine.calls()[0]), Args{"--version"});
  }
  {
    // Naming only powershell.exe leaves winget off the machine, so it cannot be started at all;
    // the next block covers a winget that starts but exits with 1.
    ToolboxMachine machine(Args{"powershell.exe"});
    EXPECT_FALSE(winget_available(kQuick));
  }
  {
    ToolboxMachine machine;
    machine.scenario("winget-version", "exit 1");
    EXPECT_FALSE(winget_available(kQuick));
  }
  {
    // A winget that never answers does not hold the caller past the question limit.
    ToolboxMachine machine;
    machine.scenario("winget-version", "tb_grandchild 30; sleep 30");
    ProcessTiming timing = kQuick;
    // The scenario sleeps for 30 s against a wait of 300 ms, so the false result comes from the
    // limit and not from an exit code.
    timing.captured_wait = 300ms;
    EXPECT_FALSE(winget_available(timing));
  }
}

// The package used by the install tests below. With no source given, winget is asked for the exact
// id instead.
PackageInstall claude_app_package(std::optional<std::string> source = std::nullopt) {
  return PackageInstall{.label = "claude-app",
                        .winget_id = "Anthropic.Claude",
                        .page = "https://claude.ai/download",
                        .source = std::move(source),
                        .target = TargetId::claude_app};
}

TEST(InstallPackage, InstallsWithWingetWithExactOrSourceSearch) {
  for (const auto& source : {std::optional<std::string>{}, std::optional<std::string>{"msstore"}}) {
    ToolboxMachine machine;
    RecordingSink sink;
    auto report = install_package(claude_app_package(source), sink, kQuick);
    ASSERT_TRUE(report.has_value()) << report.error().message();
    EXPECT_EQ(report->status, InstallStatus::installed);
    EXPECT_TRUE(report->warnings.empty());
    EXPECT_TRUE(sink.opened.empty());
    const auto calls = machine.calls();
    // The install is calls[1]. The call ahead of it is counted but not examined, so an added or
    // dropped call before the install fails here.
    ASSERT_EQ(calls.size(), 2u);
    // With "msstore" the arguments read install --id Anthropic.Claude -s msstore; without a source
    // they read install --id Anthropic.Claude -e. Both end with the two agreement flags, which
    // keep winget from stopping to ask.
    const Args search = source ? Args{"-s", "msstore"} : Args{"-e"};
    Args expected{"install", "--id", "Anthropic.Claude"};
    expected.insert(expected.end(), search.begin(), search.end());
    expected.insert(expected.end(), {"--accept-package-agreements", "--accept-source-agreements"});
    EXPECT_EQ(argv_of(calls[1]), expected);
    EXPECT_TRUE(fs::is_regular_file(machine.local_app_data() / "AnthropicClaude" / "claude.exe"));
  }
}

// A missing winget and a failing one both end at the official page, and that is a success with the
// status opened_page, not an error. The call returns an error in the third case, where the page
// cannot be opened either.
TEST(InstallPackage, FallsBackToTheOfficialPage) {
  struct Case {
    std::string name;
    bool winget_present;
    std::string winget_scenario;
    std::string open_error;
  };
  const std::vector<Case> cases{
      {"winget absent", false, "", ""},
      {"winget fails", true, "echo 'Installer failed with exit code: 1603'; exit 1", ""},
      {"browser fails too", false, "", "no browser"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolboxMachine machine(c.winget_present ? testing::kAllToolboxPrograms
                                            : Args{"powershell.exe"});
    // With an empty scenario text nothing is overridden, which matters for the cases where winget
    // is absent.
    if (!c.winget_scenario.empty()) machine.scenario("winget-install", c.winget_scenario);
    RecordingSink sink;
    sink.open_error = c.open_error;
    auto report = install_package(claude_app_package(), sink, kQuick);
    // Checked before the result is looked at, because the page is requested in all three cases,
    // including the one where opening it fails.
    EXPECT_EQ(sink.opened, Args{"https://claude.ai/download"});
    ASSERT_FALSE(sink.events.empty());
    // This is the last event even when the browser fails, so it tells that opening the page was
    // attempted, not that the page appeared.
    EXPECT_EQ(sink.events.back(),
              (ProgressEvent::of(TargetId::claude_app, ProgressStep::opened_page,
                                 NativeText(TextCode::progress_opening_page))));
    if (!c.open_error.empty()) {
      ASSERT_FALSE(report.has_value());
      EXPECT_EQ(report.error().kind(), ErrorKind::install_failed);
      // The message carries the browser's reason, although winget was missing too.
      EXPECT_EQ(report.error().message(), "A instalação falhou: no browser");
      continue;
    }
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->status, InstallStatus::opened_page);
    Args warnings;
    // Warnings keep the order of events: first winget's failure with its output line and log path,
    // then the general notice. When winget is absent nothing has run, so there is no log and the
    // notice stands alone.
    if (c.winget_present) {
      const auto logs = machine.temp_files();
      ASSERT_EQ(logs.size(), 1u);
      warnings.push_back("A instalação falhou: Installer failed with exit code: 1603 (" +
                         logs[0].string() + ")");
    }
    warnings.push_back("Instalação automática indisponível; página oficial aberta no navegador");
    EXPECT_EQ(report->warnings, warnings);
  }
}

// Here the text alone decides, without a result code. In-use needles are tried before the
// administrator ones, so "File Is In Use | Access is denied" gives in_use although both groups
// match. Text that matches neither group, even one holding just a log path, is failed.
TEST(UninstallFailures, AreClassifiedByNeedlesIgnoringCaseInUseFirst) {
  const std::vector<std::pair<std::string, ErrorKind>> cases{
      {"npm ERR! code EPERM (C:\\t\\x.log)", ErrorKind::in_use},
      {"npm ERR! code EBUSY", ErrorKind::in_use},
      {"The process cannot access the file because it is being used by another process",
       ErrorKind::in_use},
      {"File Is In Use | Access is denied", ErrorKind::in_use},
      {"Please Close The Application first", ErrorKind::in_use},
      {"Access is denied.", ErrorKind::needs_admin},
      {"Requires Administrator privileges", ErrorKind::needs_admin},
      {"Elevation required", ErrorKind::needs_admin},
      {"HRESULT 0x80070005", ErrorKind::needs_admin},
      {"this operation requires admin", ErrorKind::needs_admin},
      // A Portuguese Windows words its messages in Portuguese: the error ids decide.
      {"Falha na remo\u00e7\u00e3o com HRESULT: 0x80073D02, o pacote est\u00e1 em uso",
       ErrorKind::in_use},
      {"Falha na desinstala\u00e7\u00e3o: 0x8A150101 : O aplicativo est\u00e1 em "
       "execu\u00e7\u00e3o",
       ErrorKind::in_use},
      {"O processo n\u00e3o pode acessar o arquivo (0x80070020)", ErrorKind::in_use},
      {"Acesso negado. (Exce\u00e7\u00e3o de HRESULT: 0x80070005 (E_ACCESSDENIED))",
       ErrorKind::needs_admin},
      {"A opera\u00e7\u00e3o solicitada requer eleva\u00e7\u00e3o: 0x800702E4",
       ErrorKind::needs_admin},
      {"Something else went wrong (C:\\t\\x.log)", ErrorKind::failed},
      {" (C:\\t\\x.log)", ErrorKind::failed},
  };
  for (const auto& [detail, kind] : cases) {
    const SetupError error = classify_uninstall_failure(detail);
    EXPECT_EQ(error.kind(), kind) << detail;
    // Only failed keeps the text as its detail. For the other two kinds it is dropped, so in the
    // EPERM case the log path does not reach the caller.
    EXPECT_EQ(error.detail(), kind == ErrorKind::failed ? detail : "") << detail;
  }
}

// Keep failed and nullopt apart: failed is a recognised removal failure without a finer cause,
// while nullopt means the code says nothing and the text has to be searched.
TEST(UninstallFailureCodes, AreWingetsAndWindowsDocumentedValues) {
  // Values as winget's return codes and Windows' error codes document them, written out here
  // rather than taken from the table, so a wrong digit there shows.
  const std::vector<std::pair<std::uint32_t, std::optional<ErrorKind>>> cases{
      {0x8A150101, ErrorKind::in_use},       // package in use
      {0x8A150103, ErrorKind::in_use},       // file in use
      {0x8A150111, ErrorKind::in_use},       // in use by another application
      {0x80073D02, ErrorKind::in_use},       // ERROR_PACKAGES_IN_USE
      {0x80070020, ErrorKind::in_use},       // ERROR_SHARING_VIOLATION (32)
      {0x8A150019, ErrorKind::needs_admin},  // command requires administrator privileges
      {0x80070005, ErrorKind::needs_admin},  // E_ACCESSDENIED
      {0x800702E4, ErrorKind::needs_admin},  // ERROR_ELEVATION_REQUIRED (740)
      {0x80073D28, ErrorKind::needs_admin},  // the MSIX's packaged service needs an administrator
      // The package's removal failed, for no cause the user can act on.
      {0x80073CFA, ErrorKind::failed},  // ERROR_REMOVE_FAILED
      {0x80073CF9, ErrorKind::failed},  // ERROR_INSTALL_FAILED
      {0x80073CFF, ErrorKind::failed},  // ERROR_INSTALL_POLICY_FAILURE
      // Codes that do not tell why.
      {0, std::nullopt},
      {1, std::nullopt},  // npm, cmd, a PowerShell error without an HResult
      {5, std::nullopt},  // a plain 5 is an installer's own code, not access denied
      {32, std::nullopt},
      {0x8A150030, std::nullopt},  // running the uninstall command failed
      {0x8A150014, std::nullopt},  // no packages found
      {0x8A150102, std::nullopt},  // another installation in progress
      {0x80073CF1, std::nullopt},  // ERROR_INSTALL_PACKAGE_NOT_FOUND
      {0xFFFFFFFF, std::nullopt},
  };
  for (const auto& [code, kind] : cases) {
    EXPECT_EQ(uninstall_kind_of_code(code), kind) << code_text(code);
  }
  // The text form is padded to eight lower-case hex digits, so 5 becomes 0x00000005.
  EXPECT_EQ(code_text(0x8A150101), "0x8a150101");
  EXPECT_EQ(code_text(0x80070005), "0x80070005");
  EXPECT_EQ(code_text(5), "0x00000005");
}

// A code for in_use or needs_admin is final. A code for failed can be refined only by an error
// code inside the text, not by its words: 0x80073CFA with "in use by an administrator" stays
// failed, but with "error 0x80073D02" it becomes in_use. With an unknown code or none, the whole
// text is searched, as in the table without codes.
TEST(UninstallFailures, AreClassifiedByTheResultCodeBeforeTheText) {
  struct Case {
    std::string detail;
    std::optional<std::uint32_t> code;
    ErrorKind kind;
  };
  const std::vector<Case> cases{
      // A Portuguese Windows' words carry no id: the code alone tells.
      {"Falha na remo\u00e7\u00e3o: o aplicativo est\u00e1 em execu\u00e7\u00e3o", 0x80073D02,
       ErrorKind::in_use},
      {"Falha na desinstala\u00e7\u00e3o", 0x8A150101, ErrorKind::in_use},
      {"Falha na desinstala\u00e7\u00e3o", 0x8A150111, ErrorKind::in_use},
      {"A opera\u00e7\u00e3o solicitada requer eleva\u00e7\u00e3o", 0x800702E4,
       ErrorKind::needs_admin},
      {"O comando exige privil\u00e9gios de administrador", 0x8A150019, ErrorKind::needs_admin},
      // The code wins over words that say otherwise.
      {"Access is denied", 0x8A150103, ErrorKind::in_use},
      {"The file is in use", 0x80070005, ErrorKind::needs_admin},
      // A code that does not tell leaves the text to decide.
      {"Access is denied", 1, ErrorKind::needs_admin},
      {"HRESULT: 0x80073D02", 0x8A150030, ErrorKind::in_use},
      {"Falha na desinstala\u00e7\u00e3o (C:\\t\\x.log)", 0x8A150030, ErrorKind::failed},
      {"Falha na desinstala\u00e7\u00e3o (C:\\t\\x.log)", std::nullopt, ErrorKind::failed},
      // The MSIX: an administrator's package, and plain failures whose words do not decide, but
      // whose text may name the cause by its code.
      {"Falha na implanta\u00e7\u00e3o com HRESULT: 0x80073D28", 0x80073D28,
       ErrorKind::needs_admin},
      {"Deployment failed with HRESULT: 0x80073CFA, Removal failed. Please contact your software "
       "vendor. The application is in use by an administrator",
       0x80073CFA, ErrorKind::failed},
      {"HRESULT: 0x80073CF9, Install failed", 0x80073CF9, ErrorKind::failed},
      {"HRESULT: 0x80073CFF (C:\\t\\x.log)", 0x80073CFF, ErrorKind::failed},
      {"HRESULT: 0x80073CFA, Removal failed. error 0x80073D02: the app needs to be closed",
       0x80073CFA, ErrorKind::in_use},
      {"HRESULT: 0x80073CFA, Removal failed. error 0x80070005: Access is denied", 0x80073CFA,
       ErrorKind::needs_admin},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.detail);
    const SetupError error = classify_uninstall_failure(c.detail, c.code);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.detail(), c.kind == ErrorKind::failed ? c.detail : "");
  }
}

TEST(NpmUninstall, RemovesThePackageReportingUninstallProgress) {
  ToolboxMachine machine;
  // Put in place by hand so that its disappearance shows the uninstall really took effect.
  write_text(machine.state() / "npm-bin" / "claude.cmd", "@echo off");
  RecordingSink sink;
  ProcessTiming timing = kQuick;
  // A tick of 100 ms within an uninstall of 0.5 s leaves room for progress events. Without any,
  // the loop at the end would have nothing to check, which is why the events are first asserted
  // not to be empty.
  timing.tick_interval = 100ms;
  machine.scenario("npm-uninstall", "sleep 0.5");
  auto done = npm_uninstall(TargetId::claude_cli, "claude-npm-uninstall",
                            "@anthropic-ai/claude-code", sink, timing);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_FALSE(fs::exists(machine.state() / "npm-bin" / "claude.cmd"));
  const auto calls = machine.calls();
  // One uninstall records two programs, because cmd /C starts npm and both note their own call.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["program"], "cmd");
  EXPECT_EQ(argv_of(calls[0]), (Args{"/C", "npm", "uninstall", "-g", "@anthropic-ai/claude-code"}));
  EXPECT_EQ(calls[1]["program"], "npm");
  ASSERT_FALSE(sink.events.empty());
  for (const auto& event : sink.events) {
    EXPECT_EQ(event.target, TargetId::claude_cli);
    EXPECT_EQ(event.step, ProgressStep::uninstalling);
    EXPECT_EQ(event.message, "Desinstalando");
    EXPECT_TRUE(event.elapsed_secs.has_value());
  }
}

// The same classification seen through a whole run. These scenarios exit with 1, a code that tells
// nothing, so npm's output decides. The limit case is the exception: a timeout is passed on as it
// is, although the EBUSY already printed would match in_use.
TEST(Uninstall, FailuresAreClassifiedAndTimeoutsPassedOn) {
  struct Case {
    std::string name;
    std::string scenario;
    ErrorKind kind;
  };
  const std::vector<Case> cases{
      {"EPERM in capitals", "echo 'npm ERR! code EPERM' >&2; exit 1", ErrorKind::in_use},
      {"in use and access denied", "echo 'file is in use'; echo 'Access is denied'; exit 1",
       ErrorKind::in_use},
      {"access denied", "echo 'Access is denied'; exit 1", ErrorKind::needs_admin},
      {"other", "echo 'npm ERR! 404'; exit 1", ErrorKind::failed},
      // Even an output that mentions a file in use stays a timeout when the limit is reached.
      {"limit", "echo 'EBUSY'; tb_grandchild 30; sleep 30", ErrorKind::install_timeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolboxMachine machine;
    machine.scenario("npm-uninstall", c.scenario);
    RecordingSink sink;
    ProcessTiming timing = kQuick;
    // Four seconds leaves the scenarios that echo and exit time to finish, yet is far below the 30
    // s sleep, so only the limit case should run into it.
    timing.install_limit = 4s;
    auto done = npm_uninstall(TargetId::claude_cli, "claude-npm-uninstall",
                              "@anthropic-ai/claude-code", sink, timing);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().kind(), c.kind);
    // Only this kind has a detail to compare: npm's line followed by the path of the kept log.
    if (c.kind == ErrorKind::failed) {
      const auto logs = machine.temp_files();
      ASSERT_EQ(logs.size(), 1u);
      EXPECT_EQ(done.error().detail(), "npm ERR! 404 (" + logs[0].string() + ")");
    }
  }
}

TEST(WingetUninstall, NeedsWingetAndPassesExactArguments) {
  {
    // cmd and powershell.exe are present, so the failure can come only from the missing winget.
    ToolboxMachine machine(Args{"powershell.exe", "cmd"});
    RecordingSink sink;
    auto done = winget_uninstall(TargetId::claude_app, "claude-app-uninstall", "Anthropic.Claude",
                                 std::nullopt, sink, kQuick);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().kind(), ErrorKind::failed);
    // Nothing was run, so there is no output or log to quote and the detail is just the program's
    // name.
    EXPECT_EQ(done.error().message(), "A desinstalação falhou: winget");
  }
  {
    ToolboxMachine machine;
    // The file stands for the installed app; a reported success without its removal would fail
    // below.
    write_text(machine.local_app_data() / "AnthropicClaude" / "claude.exe", "x");
    RecordingSink sink;
    auto done = winget_uninstall(TargetId::claude_app, "claude-app-uninstall", "Anthropic.Claude",
                                 std::string("winget"), sink, kQuick);
    ASSERT_TRUE(done.has_value()) << done.error().message();
    EXPECT_FALSE(fs::exists(machine.local_app_data() / "AnthropicClaude" / "claude.exe"));
    const auto calls = machine.calls();
    // As for an install, the real command is the second call. The given source is passed on with
    // -s, and --silent keeps the uninstaller from waiting for a user.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(argv_of(calls[1]), (Args{"uninstall", "--id", "Anthropic.Claude", "-s", "winget",
                                       "--silent", "--accept-source-agreements"}));
  }
}

TEST(AppxRemove, RemovesThePackageThroughPowerShell) {
  ToolboxMachine machine;
  // An empty file under appx marks the package as installed on this machine, and its removal
  // proves that the command took effect.
  write_text(machine.state() / "appx" / "Claude", "");
  RecordingSink sink;
  auto done = appx_remove(TargetId::claude_app, "claude-app-uninstall", "Claude", sink, kQuick);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_FALSE(fs::exists(machine.state() / "appx" / "Claude"));
  const auto calls = machine.calls();
  ASSERT_EQ(calls.size(), 1u);
  // The catch block turns a failure into an exit code: the exception's HResult if it has one,
  // otherwise 1. A denied removal can thus exit with 0x80070005, which classification knows by
  // number. -ErrorAction Stop is needed because PowerShell does not send a non-terminating error
  // to catch.
  EXPECT_EQ(argv_of(calls[0]).back(),
            std::string(kPowerShellPreamble) +
                "try { Get-AppxPackage -Name 'Claude' | Remove-AppxPackage -ErrorAction Stop } "
                "catch { $_ | Out-String; $code = $_.Exception.HResult; if (-not $code) { $code = "
                "1 }; exit $code }");

  // This scenario exits with 1, so needs_admin has to come from the 0x80070005 in the printed
  // text.
  machine.scenario(
      "appx-remove",
      "echo 'Remove-AppxPackage : Deployment failed with HRESULT: 0x80070005' >&2; exit 1");
  auto denied = appx_remove(TargetId::claude_app, "claude-app-uninstall", "Claude", sink, kQuick);
  ASSERT_FALSE(denied.has_value());
  EXPECT_EQ(denied.error().kind(), ErrorKind::needs_admin);
}

}  // namespace
}  // namespace qv
