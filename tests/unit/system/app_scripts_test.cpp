#include <gtest/gtest.h>

#include "support/quick_timing.h"
#include "support/toolbox_machine.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::ToolboxMachine;
using testing::write_text;
namespace fs = std::filesystem;

constexpr ProcessTiming kQuick = testing::kQuickTiming;

TEST(PowerShellWords, FixedArgumentListsAndQuoting) {
  EXPECT_EQ(powershell_args("a 'b'; c"),
            (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass",
                                      "-Command", std::string(kPowerShellPreamble) + "a 'b'; c"}));
  EXPECT_EQ(
      cmd_args({"npm", "uninstall", "-g", "@anthropic-ai/claude-code"}),
      (std::vector<std::string>{"/C", "npm", "uninstall", "-g", "@anthropic-ai/claude-code"}));
  const std::vector<std::pair<std::string, std::string>> quoted{
      {"", ""},
      {"C:\\Users\\ana", "C:\\Users\\ana"},
      {"C:\\Users\\o'brien", "C:\\Users\\o''brien"},
      {"''", "''''"},
      {"a\"b`c$d", "a\"b`c$d"},
      // PowerShell also ends single-quoted strings at U+2018 to U+201B: each is doubled as is.
      {"C:\\Users\\D\u2019\u00c1vila", "C:\\Users\\D\u2019\u2019\u00c1vila"},
      {"\u2018a\u2019", "\u2018\u2018a\u2019\u2019"},
      {"\u201a\u201b", "\u201a\u201a\u201b\u201b"},
      {"'\u2019", "''\u2019\u2019"},
      // Double quotes, neighbours of the same lead bytes, and cut-off sequences stay as they are.
      {"\u201c\u201d\u201e\u2017\u201f", "\u201c\u201d\u201e\u2017\u201f"},
      {"a\xE2\x80", "a\xE2\x80"},
      {"\xE2\x80\x98", "\xE2\x80\x98\xE2\x80\x98"},
  };
  for (const auto& [value, expected] : quoted) EXPECT_EQ(ps_quote(value), expected) << value;
}

// The desktop app's places as the Claude target gives them, under a profile's local folder.
AppPlaces app_places(const std::string& local) {
  return AppPlaces{.patterns = {"*\\WindowsApps\\Claude_*__pzs8sxrjxfjjc\\*"},
                   .folders = {local + "/AnthropicClaude/", local + "/Programs/Claude/"}};
}

TEST(AppScripts, TemplatesAreFilledVerbatim) {
  const AppPlaces places{.patterns = {"*\\WindowsApps\\Claude_*__pzs8sxrjxfjjc\\*"},
                         .folders = {"C:\\Users\\o'brien\\AppData\\Local\\AnthropicClaude\\",
                                     "C:\\Users\\o'brien\\AppData\\Local\\Claude\\"}};
  const std::string filter =
      "$_.Path -and ($_.Path -like '*\\WindowsApps\\Claude_*__pzs8sxrjxfjjc\\*' -or "
      "$_.Path.StartsWith('C:\\Users\\o''brien\\AppData\\Local\\AnthropicClaude\\', "
      "[StringComparison]::OrdinalIgnoreCase) -or "
      "$_.Path.StartsWith('C:\\Users\\o''brien\\AppData\\Local\\Claude\\', "
      "[StringComparison]::OrdinalIgnoreCase))";
  EXPECT_EQ(app_process_filter(places), filter);
  EXPECT_EQ(app_process_filter(AppPlaces{}), "$false");
  EXPECT_EQ(running_test_script("Claude", places),
            "if (Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { " +
                filter + " }) { 'yes' } else { 'no' }");
  EXPECT_EQ(close_script("Claude", places, 2),
            "Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { " + filter +
                " } | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2");
  EXPECT_EQ(start_packaged_fragment("Claude_pzs8sxrjxfjjc!Claude"),
            "; Start-Process -FilePath 'explorer.exe' -ArgumentList "
            "'shell:AppsFolder\\Claude_pzs8sxrjxfjjc!Claude'");
  EXPECT_EQ(
      start_executable_fragment("C:\\Users\\o'brien\\AppData\\Local\\AnthropicClaude\\claude.exe"),
      "; Start-Process -FilePath "
      "'C:\\Users\\o''brien\\AppData\\Local\\AnthropicClaude\\claude.exe'");
  EXPECT_EQ(
      appx_test_script("Claude"),
      "if (Get-AppxPackage -Name 'Claude' -ErrorAction SilentlyContinue) { 'yes' } else { 'no' }");
  EXPECT_EQ(terminal_script("claude"),
            "$env:VANTREL_API_KEY=[Environment]::GetEnvironmentVariable('VANTREL_API_KEY','User'); "
            "$env:Path=[Environment]::GetEnvironmentVariable('Path','Machine')+';'+[Environment]::"
            "GetEnvironmentVariable('Path','User'); claude");
  EXPECT_EQ(standalone("; Start-Process -FilePath 'x'"), "Start-Process -FilePath 'x'");
  EXPECT_EQ(standalone("Start-Process -FilePath 'x'"), "Start-Process -FilePath 'x'");
  // A value holding a placeholder's text is not substituted again: a folder named "{wait}".
  EXPECT_EQ(close_script("Claude", AppPlaces{.patterns = {}, .folders = {"C:\\{wait}\\"}}, 2),
            "Get-Process -Name 'Claude' -ErrorAction SilentlyContinue | Where-Object { $_.Path "
            "-and ($_.Path.StartsWith('C:\\{wait}\\', [StringComparison]::OrdinalIgnoreCase)) "
            "} | Stop-Process -Force -ErrorAction SilentlyContinue; Start-Sleep -Seconds 2");
  EXPECT_EQ(fill_template("{a}-{b}-{a}", {{"{a}", "{b}"}, {"{b}", "x"}}), "{b}-x-{b}");
}

// Get-Process takes every process named Claude in any case: the desktop app, and every Claude Code
// session, which runs a claude.exe from the native installer's, npm's or winget's folder. Only
// those running from the app's places are the app.
TEST(AppScripts, OnlyTheAppsOwnProcessesCountAsRunning) {
  ToolboxMachine machine;
  const std::string home = (machine.root() / "o'brien").string();
  const std::string local = home + "/AppData/Local";
  const std::string native = home + "/.local/bin/claude.exe";
  const std::string npm =
      home + "/AppData/Roaming/npm/node_modules/@anthropic-ai/claude-code/bin/claude.exe";
  const std::string winget =
      local +
      "/Microsoft/WinGet/Packages/Anthropic.ClaudeCode_Microsoft.Winget.Source_8wekyb3d8bbwe/"
      "claude.exe";
  const std::string sessions = native + "\n" + npm + "\n" + winget + "\n";
  struct Case {
    const char* name;
    std::string running;  // contents of running/claude; "-" for none
    bool expected;
  };
  const std::vector<Case> cases{
      {"nothing runs", "-", false},
      {"Claude Code sessions only", sessions, false},
      {"a process whose path cannot be read", sessions + "\n", false},
      {"the legacy app", sessions + local + "/AnthropicClaude/app-1.0.3/claude.exe\n", true},
      {"the legacy app, other letter case", home + "/APPDATA/Local/anthropicclaude/claude.exe\n",
       true},
      {"the per-user install", local + "/Programs/Claude/Claude.exe\n", true},
      {"the package",
       sessions + "C:\\Program Files\\WindowsApps\\Claude_1.32885.1.0_x64__pzs8sxrjxfjjc\\app\\"
                  "Claude.exe\n",
       true},
      {"the package moved to another volume",
       "D:\\WindowsApps\\Claude_1.2.0.0_arm64__pzs8sxrjxfjjc\\app\\Claude.exe\n", true},
      {"a folder whose name only begins like the app's",
       local + "/AnthropicClaudeTools/claude.exe\n", false},
      {"another package of that name",
       "C:\\Program Files\\WindowsApps\\Claude_1_x64__other\\c.exe\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(machine.state() / "running");
    if (c.running != "-") write_text(machine.state() / "running" / "claude", c.running);
    EXPECT_EQ(app_running("Claude", app_places(local), kQuick), c.expected);
  }

  // Any failure of the question counts as not running.
  machine.scenario("running-test", "sleep 30");
  write_text(machine.state() / "running" / "claude", local + "/AnthropicClaude/claude.exe\n");
  ProcessTiming timing = kQuick;
  timing.captured_wait = 200ms;
  EXPECT_FALSE(app_running("Claude", app_places(local), timing));
}

// A home folder holding any of PowerShell's single quotes stays whole inside the scripts: only
// the app's process is closed. Cut at the quote, the folder would become a prefix of the sibling
// folder and close that process too.
TEST(AppScripts, EveryPowerShellSingleQuoteInTheAppsFolderIsKept) {
  for (const char* quote : {"'", "\u2018", "\u2019", "\u201a", "\u201b"}) {
    SCOPED_TRACE(quote);
    ToolboxMachine machine;
    const std::string folder =
        (machine.root() / std::string("D").append(quote).append("\u00c1vila")).string() + "/";
    const AppPlaces places{.patterns = {}, .folders = {folder}};
    const std::string app = folder + "claude.exe";
    const std::string sibling = (machine.root() / "D-other" / "claude.exe").string();
    write_text(machine.state() / "running" / "claude", app + "\n" + sibling + "\n");

    EXPECT_TRUE(app_running("claude", places, kQuick));
    ASSERT_TRUE(close_app(TargetId::claude_app, "claude-app-close", "claude", places, kQuick));
    EXPECT_EQ(read_text(machine.state() / "running" / "claude"), sibling + "\n");
    EXPECT_FALSE(app_running("claude", places, kQuick));
  }
}

TEST(AppScripts, CloseRestartAndStart) {
  ToolboxMachine machine;
  const std::string local = (machine.home() / "AppData" / "Local").string();
  const AppPlaces places = app_places(local);
  // Claude Code sessions from each channel beside the app, which is closed alone.
  const std::string sessions = (machine.home() / ".local/bin/claude.exe").string() + "\n" +
                               (machine.home() / "AppData/Roaming/npm/claude.exe").string() + "\n" +
                               local + "/Microsoft/WinGet/Links/claude.exe\n";
  write_text(machine.state() / "running" / "claude",
             sessions + local + "/AnthropicClaude/claude.exe\n");
  ASSERT_TRUE(close_app(TargetId::claude_app, "claude-app-close", "claude", places, kQuick));
  EXPECT_EQ(read_text(machine.state() / "running" / "claude"), sessions);

  const std::string exe = (machine.root() / "it's" / "Claude.exe").string();
  ASSERT_TRUE(restart_app(TargetId::claude_app, "claude-app-restart", "Claude", places,
                          start_executable_fragment(exe), kQuick));
  // The sessions live on; the app started again joins them.
  EXPECT_EQ(read_text(machine.state() / "running" / "claude"), sessions + exe + "\n");
  EXPECT_EQ(read_text(machine.state() / "started.txt"), "exe " + exe + "\n");

  auto started = start_app(start_packaged_fragment("Claude_1!Claude"), kQuick);
  ASSERT_TRUE(started.has_value());
  const auto calls = machine.calls();
  EXPECT_EQ(calls.back()["argv"][5], std::string(kPowerShellPreamble) +
                                         "Start-Process -FilePath 'explorer.exe' -ArgumentList "
                                         "'shell:AppsFolder\\Claude_1!Claude'");
  EXPECT_EQ(read_text(machine.state() / "started.txt"), "exe " + exe + "\napp Claude_1!Claude\n");

  // A failing close comes back for the caller to report as a warning.
  machine.scenario("close", "echo 'Access is denied' >&2; exit 1");
  auto warning = close_app(TargetId::claude_app, "claude-app-close", "claude", places, kQuick);
  ASSERT_FALSE(warning.has_value());
  EXPECT_TRUE(warning.error().message().starts_with("A instalação falhou: Access is denied ("));
}

}  // namespace
}  // namespace qv
