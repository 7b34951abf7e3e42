/*
 * Checks how a logged run reports through its three outlets: the returned result, the log file in
 * the machine's temp folder and the progress events in the sink. shell_command builds the usual sh
 * child, and run_logged_with_exit_code is used where the exit code matters beside the error. A
 * success removes the log, a failure or an expired limit keeps it, and a program that cannot start
 * leaves none. Several tests therefore count temp files after the run, which works because each
 * run counted has a machine of its own.
 */
#include <gtest/gtest.h>

#include <regex>

#include "platform/file_system.h"
#include "support/quick_timing.h"
#include "support/recording_sink.h"
#include "support/toolbox_machine.h"
#include "system/processes/process_runner.h"

namespace qv {
namespace {

using namespace std::chrono_literals;
using testing::read_text;
using testing::RecordingSink;
using testing::ToolboxMachine;
namespace fs = std::filesystem;

constexpr ProcessTiming kQuick = testing::kQuickTiming;

// Tests run with a 10 s limit unless they give their own, so a script that hangs ends far sooner
// than under the 1800 s default of ProcessCommand.
ProcessCommand shell_command(const std::string& script, std::chrono::milliseconds limit = 10s) {
  return ProcessCommand{.label = "claude",
                        .program = "sh",
                        .arguments = {"-c", script},
                        .time_limit = limit,
                        .target = TargetId::claude_app};
}

TEST(ProcessTimingDefaults, AreTheProductsLimits) {
  EXPECT_EQ(kProductTiming.install_limit, 1800s);
  EXPECT_EQ(kProductTiming.script_limit, 60s);
  EXPECT_EQ(kProductTiming.captured_wait, 30s);
  EXPECT_EQ(kProductTiming.poll_interval, 500ms);
  EXPECT_EQ(kProductTiming.tick_interval, 5s);
  EXPECT_EQ(ProcessCommand{}.time_limit, 1800s);
}

TEST(RunLogged, SuccessDeletesTheLog) {
  ToolboxMachine machine;
  RecordingSink sink;
  auto done = run_logged(shell_command("echo working; echo oops >&2; exit 0"), sink, kQuick);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  EXPECT_TRUE(machine.temp_files().empty());
}

struct FailureCase {
  std::string name;
  std::string script;
  // The quoted lines joined with " | "; empty when the script prints nothing.
  std::string expected_lines;  // before " (LOG PATH)"
  std::uint32_t exit_code;
};

TEST(RunLogged, FailureQuotesTheLastFiveNonBlankLinesKeepsTheLogAndTheExitCode) {
  // Lines with only whitespace do not count, and a kept line loses its line ending but not its own
  // spaces: "\tb  \r\n" is quoted as "\tb  ". In the 1000-line case the final echo adds a blank
  // line, so the last five raw lines would be line997 to line1000 and that blank; skipping it
  // brings line996 in. A child ended by signal 9 reports 128 + 9 = 137.
  const std::vector<FailureCase> cases{
      // Nothing printed: the detail is a single space and the log path in parentheses.
      {"silent", "exit 1", "", 1},
      {"both streams, one shared log", "echo out1; echo err1 >&2; echo out2; exit 3",
       "out1 | err1 | out2", 3},
      {"blank lines and CRLF", "printf 'a\\r\\n\\n   \\n\\tb  \\r\\n \\t\\r\\n'; exit 2",
       "a | \tb  ", 2},
      {"1000 lines",
       "i=1; while [ $i -le 1000 ]; do echo line$i; [ $((i % 7)) = 0 ] && echo '   '; "
       "i=$((i+1)); done; echo; exit 1",
       "line996 | line997 | line998 | line999 | line1000", 1},
      // A console program's own code page (OEM on Windows, Latin-1 here): read, not dropped.
      {"not UTF-8 is read through the console's code page",
       "printf 'acesso negado: m\\242dulo \\377 em uso\\n'; exit 1",
       "acesso negado: m\u00a2dulo \u00ff em uso", 1},
      {"stdin is empty", "read x; echo read=$?; exit 4", "read=1", 4},
      {"the highest code", "exit 255", "", 255},
      {"killed by a signal", "echo before; kill -9 $$", "before", 128 + 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolboxMachine machine;
    RecordingSink sink;
    auto run = run_logged_with_exit_code(shell_command(c.script), sink, kQuick);
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().exit_code, std::optional<std::uint32_t>(c.exit_code));
    const SetupError& error = run.error().error;
    EXPECT_EQ(error.kind(), ErrorKind::install_failed);
    const auto files = machine.temp_files();
    ASSERT_EQ(files.size(), 1u);
    const std::string log = files[0].string();
    // Each case has a machine of its own, so no earlier log can add a "-2" before the extension,
    // which this pattern would not accept.
    EXPECT_TRUE(std::regex_match(files[0].filename().string(),
                                 std::regex(R"(quorvane-install-claude-\d{8}-\d{6}\.log)")))
        << log;
    EXPECT_EQ(error.detail(), c.expected_lines + " (" + log + ")");
    EXPECT_EQ(error.message(), "A instalação falhou: " + c.expected_lines + " (" + log + ")");
  }
}

TEST(RunLogged, ARunNeverTakesOverALogAnotherRunStartedInTheSameSecond) {
  ToolboxMachine machine;
  RecordingSink sink;
  // The other run's log is taken first; a second that ticks over in between would let this run
  // have a name of its own anyway, so the case is tried again then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::string taken = log_file_path("claude");
    testing::write_text(platform::path_from_utf8(taken), "the other run's lines\n");
    auto run = run_logged_with_exit_code(shell_command("echo this run; exit 1"), sink, kQuick);
    // log_file_path still gives the taken name although that file now exists, so it does not look
    // for existing files, and a different name here means the second has changed.
    if (log_file_path("claude") != taken) continue;
    ASSERT_FALSE(run.has_value());
    // Cutting the four characters of ".log" and adding "-2.log" gives the name expected for the
    // second log of that second.
    const std::string own = taken.substr(0, taken.size() - 4) + "-2.log";
    EXPECT_EQ(run.error().error.detail(), "this run (" + own + ")");
    EXPECT_EQ(read_text(platform::path_from_utf8(own)), "this run\n");
    EXPECT_EQ(read_text(platform::path_from_utf8(taken)), "the other run's lines\n");
    // A run that succeeds deletes its own log only.
    ASSERT_TRUE(run_logged(shell_command("echo fine"), sink, kQuick).has_value());
    EXPECT_EQ(read_text(platform::path_from_utf8(taken)), "the other run's lines\n");
    EXPECT_TRUE(fs::exists(platform::path_from_utf8(own)));
    return;
  }
  FAIL() << "the clock ticked over during every try";
}

TEST(RunLogged, ProgramThatCannotStartFailsWithTheSystemText) {
  ToolboxMachine machine(std::vector<std::string>{});
  RecordingSink sink;
  ProcessCommand process{.label = "claude-app", .program = "winget", .arguments = {"--version"}};
  auto done = run_logged(process, sink, kQuick);
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().kind(), ErrorKind::install_failed);
  EXPECT_EQ(done.error().detail(), "No such file or directory");
  // The log made for it goes with the failed start.
  EXPECT_TRUE(machine.temp_files().empty());
  // Nothing ran, so there is no exit code to read.
  auto run = run_logged_with_exit_code(process, sink, kQuick);
  ASSERT_FALSE(run.has_value());
  // Two separate runs can compare equal because this error carries only the system text, without a
  // log path that could differ from run to run.
  EXPECT_EQ(run.error().error, done.error());
  EXPECT_EQ(run.error().exit_code, std::nullopt);
}

TEST(RunLogged, LimitKillsTheWholeTreeAndKeepsTheLog) {
  ToolboxMachine machine;
  RecordingSink sink;
  const fs::path pids = machine.root() / "pids";
  const std::string script = "echo started; sleep 60 & echo $! > '" + pids.string() +
                             "'; echo $$ >> '" + pids.string() + "'; sleep 60";
  // Long enough for the child to record both ids on a busy machine.
  auto run = run_logged_with_exit_code(shell_command(script, 3s), sink, kQuick);
  ASSERT_FALSE(run.has_value());
  // The code of a child we ended says nothing about what it was doing.
  EXPECT_EQ(run.error().exit_code, std::nullopt);
  const SetupError& error = run.error().error;
  EXPECT_EQ(error.kind(), ErrorKind::install_timeout);
  EXPECT_EQ(error.message(), "A instalação excedeu o tempo limite e foi interrompida");

  std::istringstream ids(read_text(pids));
  long grandchild = 0;
  long child = 0;
  ids >> grandchild >> child;
  ASSERT_GT(grandchild, 0);
  ASSERT_GT(child, 0);
  // The direct child must be gone as soon as the call returns, so it is checked without waiting,
  // unlike the grandchild below.
  EXPECT_TRUE(testing::process_gone(child));
  // The grandchild was killed with its group; give its new parent a moment to reap it.
  for (int i = 0; i < 100 && !testing::process_gone(grandchild); ++i)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(testing::process_gone(grandchild));

  const auto files = machine.temp_files();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(read_text(files[0]), "started\n");
}

TEST(RunLogged, TicksInstallingWithTheElapsedWholeSeconds) {
  ToolboxMachine machine;
  RecordingSink sink;
  ProcessTiming timing = kQuick;
  timing.tick_interval = 300ms;
  auto done = run_logged(shell_command("sleep 1.5"), sink, timing);
  ASSERT_TRUE(done.has_value());
  // A 1.5 s script with a tick every 300 ms leaves room for five events at most (5 x 300 = 1500);
  // the lower bound of two allows for late ticks on a busy machine.
  ASSERT_GE(sink.events.size(), 2u);
  ASSERT_LE(sink.events.size(), 5u);
  std::uint64_t previous = 0;
  for (const auto& event : sink.events) {
    EXPECT_EQ(event.target, TargetId::claude_app);
    EXPECT_EQ(event.step, ProgressStep::installing);
    EXPECT_EQ(event.message, "Instalando");
    ASSERT_TRUE(event.elapsed_secs.has_value());
    // Whole seconds repeat between ticks, so equality is allowed: a tick near 0.6 s reports 0, one
    // near 1.2 s reports 1.
    EXPECT_GE(*event.elapsed_secs, previous);
    previous = *event.elapsed_secs;
  }
  EXPECT_EQ(*sink.events.front().elapsed_secs, 0u);
  EXPECT_GE(*sink.events.back().elapsed_secs, 1u);
}

TEST(RunLogged, ArgumentsReachTheProgramExactly) {
  ToolboxMachine machine;
  RecordingSink sink;
  const fs::path marker = machine.root() / "marker";
  // The list holds text that a shell would drop, split, expand or run. winget must receive it
  // unchanged, empty string included, and an expanded touch would give itself away by creating the
  // marker file.
  const std::vector<std::string> args{"--version",
                                      "",
                                      "a b",
                                      "\"quoted\"",
                                      "it's",
                                      "$(touch " + marker.string() + ")",
                                      "`touch " + marker.string() + "`",
                                      "*",
                                      "; rm -rf /",
                                      "line\nbreak",
                                      "back\\slash",
                                      "ção"};
  ProcessCommand process{.label = "claude-app", .program = "winget", .arguments = args};
  auto done = run_logged(process, sink, kQuick);
  ASSERT_TRUE(done.has_value()) << done.error().message();
  const auto calls = machine.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["program"], "winget");
  EXPECT_EQ(calls[0]["argv"].get<std::vector<std::string>>(), args);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace qv
