#pragma once
// Running other programs: finding a command, a logged run with a time limit and progress ticks
// for long jobs, and a capturing run with a short wait for questions.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brand/target_id.h"
#include "core/progress.h"
#include "core/setup_error.h"

namespace qv {

// The product's time limits and intervals. Tests pass shorter ones through the same code paths.
struct ProcessTiming {
  std::chrono::milliseconds install_limit{std::chrono::seconds(1800)};  // installs, uninstalls
  std::chrono::milliseconds script_limit{std::chrono::seconds(60)};     // close, restart scripts
  std::chrono::milliseconds captured_wait{std::chrono::seconds(30)};    // short questions
  std::chrono::milliseconds poll_interval{500};
  // A progress tick once more than four whole seconds have passed since the last one.
  std::chrono::milliseconds tick_interval{std::chrono::seconds(5)};
};

inline constexpr ProcessTiming kProductTiming{};

// One logged run.
struct ProcessCommand {
  std::string label;  // part of the log file name, e.g. claude or claude-npm-uninstall
  std::string program;
  std::vector<std::string> arguments;
  std::chrono::milliseconds time_limit{std::chrono::seconds(1800)};
  TargetId target = TargetId::claude_cli;
};

// Every PATH folder (missing ones skipped), then `extra_folder`; in each, the name itself and then
// with .exe, .cmd, .bat, .com. The first regular file found, as a path.
std::optional<std::string> find_command(std::string_view name, const std::string& extra_folder);
// The same search over `folders` alone, in their order.
std::optional<std::string> find_command_in(std::string_view name,
                                           const std::vector<std::string>& folders);

// A logged run that failed, and the child's exit code when it ran to its end. Windows gives the
// whole 32-bit value (winget's result codes and HRESULTs such as 0x8A150101 among them); POSIX
// systems give 0 to 255, 128 + the signal for a child a signal ended.
struct LoggedRunFailure {
  SetupError error;
  std::optional<std::uint32_t> exit_code;  // none: it did not start, or the limit ended it
};

// Runs to the end with empty input and both streams in a log file in the temporary folder,
// ticking `installing` progress. Exit 0 deletes the log; anything else fails `install_failed` with
// the last five non-blank log lines and the log path; the limit kills the whole tree and fails
// `install_timeout`, leaving the log.
std::expected<void, LoggedRunFailure> run_logged_with_exit_code(
    const ProcessCommand& process, ProgressSink& sink,
    const ProcessTiming& timing = kProductTiming);

// The same, for callers that need only the error.
Status run_logged(const ProcessCommand& process, ProgressSink& sink,
                  const ProcessTiming& timing = kProductTiming);

// The child's standard output (invalid UTF-8 replaced), whatever its exit code. Waits at most
// `timing.captured_wait`, then fails `install_timeout` and ends the child's tree.
Result<std::string> run_captured(const std::string& program,
                                 const std::vector<std::string>& arguments,
                                 const ProcessTiming& timing = kProductTiming);

// The log file name a run with this label started now gets; `attempt` 2, 3... add "-2", "-3"...
// for a run that found the name taken (another run of the same tool in the same second).
std::string log_file_path(std::string_view label, int attempt = 1);

// The failure detail of a logged run from its log text: the last five non-blank lines joined by
// " | ", a space, and the log path in parentheses.
NativeText log_failure_detail(std::string_view log_text, const std::string& log_path);

}  // namespace qv
