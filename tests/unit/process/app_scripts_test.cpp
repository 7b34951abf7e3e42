#include <gtest/gtest.h>

#include "support/quick_timing.h"
#include "system/app_scripts.h"
#include "system/powershell.h"
#include "toolbox_machine.h"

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

TEST(AppScripts, TemplatesAreFilledVerbatim) {
  EXPECT_EQ(running_test_script("claude", "C:\\Users\\o'brien\\.local"),
            "if (Get-Process -Name 'claude' -ErrorAction SilentlyContinue | Where-Object { -not "
            "$_.Path -or -not $_.Path.StartsWith('C:\\Users\\o''brien\\.local', "
            "[StringComparison]::OrdinalIgnoreCase) }) { 'yes' } else { 'no' }");
  EXPECT_EQ(
      close_script("claude", "C:\\Users\\o'brien\\.local", 2),
      "Get-Process -Name 'claude' -ErrorAction SilentlyContinue | Where-Object { -not $_.Path "
      "-or -not $_.Path.StartsWith('C:\\Users\\o''brien\\.local', "
      "[StringComparison]::OrdinalIgnoreCase) } | Stop-Process -Force -ErrorAction "
      "SilentlyContinue; Start-Sleep -Seconds 2");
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
  EXPECT_EQ(
      close_script("claude", "C:\\{wait}\\.local", 2),
      "Get-Process -Name 'claude' -ErrorAction SilentlyContinue | Where-Object { -not $_.Path "
      "-or -not $_.Path.StartsWith('C:\\{wait}\\.local', "
      "[StringComparison]::OrdinalIgnoreCase) } | Stop-Process -Force -ErrorAction "
      "SilentlyContinue; Start-Sleep -Seconds 2");
  EXPECT_EQ(fill_template("{a}-{b}-{a}", {{"{a}", "{b}"}, {"{b}", "x"}}), "{b}-x-{b}");
}

TEST(AppScripts, RunningTestLeavesOutTheExcludedFolderOfAHomeWithAQuote) {
  ToolboxMachine machine;
  const std::string home = (machine.root() / "o'brien").string();
  const std::string excluded = home + "/.local";
  struct Case {
    std::string running;  // contents of running/claude; nullopt-like "-" for none
    bool expected;
  };
  const std::vector<Case> cases{
      {"-", false},
      {excluded + "/bin/claude.exe\n", false},
      {"/apps/Claude/claude.exe\n", true},
      {excluded + "/bin/claude.exe\n\n", true},  // a second process whose path cannot be read
      {home + "/.LOCAL/bin/claude.exe\n", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(machine.state() / "running");
    if (c.running != "-") write_text(machine.state() / "running" / "claude", c.running);
    EXPECT_EQ(app_running("claude", excluded, kQuick), c.expected) << c.running;
  }
  const auto calls = machine.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls[0]["argv"][5].get<std::string>().find("StartsWith('" + ps_quote(excluded) + "'"),
            std::string::npos);
  EXPECT_NE(ps_quote(excluded), excluded);

  // Any failure of the question counts as not running.
  machine.scenario("running-test", "sleep 30");
  write_text(machine.state() / "running" / "claude", "/apps/claude.exe\n");
  ProcessTiming timing = kQuick;
  timing.captured_wait = 200ms;
  EXPECT_FALSE(app_running("claude", excluded, timing));
}

// A home folder holding any of PowerShell's single quotes stays whole inside the scripts: only
// the process outside it counts as running and is closed. Cut at the quote, the folder would
// become a prefix of the sibling folder and leave that process out too.
TEST(AppScripts, EveryPowerShellSingleQuoteInTheExcludedFolderIsKept) {
  for (const char* quote : {"'", "\u2018", "\u2019", "\u201a", "\u201b"}) {
    SCOPED_TRACE(quote);
    ToolboxMachine machine;
    const std::string excluded =
        (machine.root() / std::string("D").append(quote).append("\u00c1vila")).string();
    const std::string ours = excluded + "/bin/claude.exe";
    const std::string sibling = (machine.root() / "D-other" / "claude.exe").string();
    write_text(machine.state() / "running" / "claude", ours + "\n" + sibling + "\n");

    EXPECT_TRUE(app_running("claude", excluded, kQuick));
    ASSERT_TRUE(close_app(TargetId::claude_app, "claude-app-close", "claude", excluded, kQuick));
    EXPECT_EQ(read_text(machine.state() / "running" / "claude"), ours + "\n");
    EXPECT_FALSE(app_running("claude", excluded, kQuick));
  }
}

TEST(AppScripts, CloseRestartAndStart) {
  ToolboxMachine machine;
  const std::string excluded = (machine.home() / ".local").string();
  write_text(machine.state() / "running" / "claude",
             excluded + "/bin/claude.exe\n/apps/Claude/claude.exe\n");
  ASSERT_TRUE(close_app(TargetId::claude_app, "claude-app-close", "claude", excluded, kQuick));
  EXPECT_EQ(read_text(machine.state() / "running" / "claude"), excluded + "/bin/claude.exe\n");

  const std::string exe = (machine.root() / "it's" / "Claude.exe").string();
  ASSERT_TRUE(restart_app(TargetId::claude_app, "claude-app-restart", "Claude", excluded,
                          start_executable_fragment(exe), kQuick));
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
  auto warning = close_app(TargetId::claude_app, "claude-app-close", "claude", excluded, kQuick);
  ASSERT_FALSE(warning.has_value());
  EXPECT_TRUE(warning.error().message().starts_with("A instalação falhou: Access is denied ("));
}

}  // namespace
}  // namespace qv
