/*
 * Runs real sh scripts and simulated programs from a ToolboxMachine to check the calls that hand
 * back a child's output or turn a failed run into an error. run_captured is tested first;
 * ask_powershell_yes_no is then held to the same error kinds, a failed start giving install_failed
 * and an expired wait install_timeout. run_powershell_logged differs in keeping a log file when
 * the script fails. The tests with a limit copy kQuick and change one field, so the others keep
 * their quick values.
 */
#include <gtest/gtest.h>

#include "support/quick_timing.h"
#include "support/toolbox_machine.h"
#include "system/processes/app_scripts.h"
#include "system/processes/powershell.h"
#include "system/processes/process_runner.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::ToolboxMachine;
namespace fs = std::filesystem;

constexpr ProcessTiming kQuick = testing::kQuickTiming;

TEST(RunCaptured, ReturnsStandardOutputOnlyDecodedLossilyWhateverTheExitCode) {
  ToolboxMachine machine;
  struct Case {
    std::string script;
    std::string expected;
  };
  // The undecodable bytes each become U+FFFD: printf's \377 (0xFF) can never occur in UTF-8, and
  // \303 (0xC3) needs a continuation byte but is followed by "(", which survives. The expected
  // text is split before "b" because a hex escape would otherwise take that letter as a further
  // digit.
  const std::vector<Case> cases{
      {"echo out; echo err >&2; exit 5", "out\n"},
      {"printf 'a\\377b\\303(\\n'",
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD(\n"},
      {"printf 'ol\\303\\241'", "olá"},
      {"exit 0", ""},
  };
  for (const auto& c : cases) {
    auto output = run_captured("sh", {"-c", c.script}, kQuick);
    ASSERT_TRUE(output.has_value()) << c.script;
    EXPECT_EQ(*output, c.expected) << c.script;
  }
}

TEST(RunCaptured, StartFailureIsInstallFailed) {
  ToolboxMachine machine(std::vector<std::string>{});
  auto output = run_captured("powershell.exe", powershell_args("'yes'"), kQuick);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().kind(), ErrorKind::install_failed);
  EXPECT_EQ(output.error().detail(), "No such file or directory");
}

TEST(RunCaptured, WaitExpiresWithInstallTimeoutAndEndsTheTree) {
  ToolboxMachine machine;
  const fs::path pids = machine.root() / "pids";
  ProcessTiming timing = kQuick;
  timing.captured_wait = 300ms;
  // The shell writes the id of its background sleep first and then appends its own, so the file
  // reads grandchild, then child. The last sleep keeps the shell alive beyond the 300 ms wait.
  auto output = run_captured("sh",
                             {"-c", "sleep 60 & echo $! > '" + pids.string() + "'; echo $$ >> '" +
                                        pids.string() + "'; sleep 60"},
                             timing);
  ASSERT_FALSE(output.has_value());
  EXPECT_EQ(output.error().kind(), ErrorKind::install_timeout);
  std::istringstream ids(read_text(pids));
  long grandchild = 0;
  long child = 0;
  ids >> grandchild >> child;
  // One check covers both ids: if the first cannot be read, the stream is in a failed state and
  // child stays 0.
  ASSERT_GT(child, 0);
  for (int i = 0; i < 200 && !(testing::process_gone(child) && testing::process_gone(grandchild));
       ++i) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(testing::process_gone(child));
  EXPECT_TRUE(testing::process_gone(grandchild));
}

TEST(AskPowerShellYesNo, IsTrueOnlyForExactlyYesAfterTrimming) {
  struct Case {
    std::string printed;  // bash printf format
    bool expected;
  };
  // Trimming takes whitespace off the ends only and the comparison is case sensitive, so a line
  // break inside the word or a capital Y makes the answer false. Empty output is a valid false
  // too, not an error.
  const std::vector<Case> cases{
      {"yes\\r\\n", true},      {"  \\tyes\\n\\n", true}, {"Yes\\n", false},
      {"yes please\\n", false}, {"no\\n", false},         {"", false},
      {"y\\nes\\n", false},
  };
  for (const auto& c : cases) {
    ToolboxMachine machine;
    machine.scenario("other", "printf '" + c.printed + "'; exit 0");
    auto answer = ask_powershell_yes_no("Write-Output 'question'", kQuick);
    ASSERT_TRUE(answer.has_value()) << c.printed;
    EXPECT_EQ(*answer, c.expected) << c.printed;
    const auto calls = machine.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["argv"].get<std::vector<std::string>>(),
              (std::vector<std::string>{
                  "-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
                  std::string(kPowerShellPreamble) + "Write-Output 'question'"}));
  }
}

TEST(AskPowerShellYesNo, PassesOnFailuresOfTheRun) {
  {
    // This machine offers cmd but no PowerShell, so the run fails to start.
    ToolboxMachine machine({"cmd"});
    auto answer = ask_powershell_yes_no(appx_test_script("Claude"), kQuick);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), ErrorKind::install_failed);
  }
  {
    ToolboxMachine machine;
    machine.scenario("appx-test", "sleep 30");
    ProcessTiming timing = kQuick;
    timing.captured_wait = 200ms;
    auto answer = ask_powershell_yes_no(appx_test_script("Claude"), timing);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind(), ErrorKind::install_timeout);
  }
}

TEST(RunPowerShellLogged, FailuresBecomeTheCompleteMessage) {
  ToolboxMachine machine;
  EXPECT_TRUE(
      run_powershell_logged(TargetId::claude_app, "claude-app-close", "Start-Sleep 0", kQuick)
          .has_value());
  EXPECT_TRUE(machine.temp_files().empty());

  // The successful run left no file, so the single log found after this failure belongs to it.
  machine.scenario("other", "echo 'Stop-Process : denied' >&2; exit 1");
  auto failed =
      run_powershell_logged(TargetId::claude_app, "claude-app-close", "Start-Sleep 0", kQuick);
  ASSERT_FALSE(failed.has_value());
  const auto files = machine.temp_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(failed.error().message(),
            "A instalação falhou: Stop-Process : denied (" + files[0].string() + ")");

  machine.scenario("other", "tb_grandchild 30; sleep 30");
  ProcessTiming timing = kQuick;
  // Long enough for the simulated program to start its grandchild on a busy machine.
  timing.script_limit = 4s;
  auto slow =
      run_powershell_logged(TargetId::claude_app, "claude-app-close", "Start-Sleep 0", timing);
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().message(), "A instalação excedeu o tempo limite e foi interrompida");
  const long grandchild = std::stol(read_text(machine.state() / "grandchild.pid"));
  for (int i = 0; i < 100 && !testing::process_gone(grandchild); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(testing::process_gone(grandchild));
}

}  // namespace
}  // namespace qv
