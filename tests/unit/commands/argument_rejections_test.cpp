// The whole command set as the page reaches it: every command with arguments refuses a bad one
// with the same plain text, naming the command and the argument, before it touches anything.

#include <gtest/gtest.h>

#include <optional>

#include "commands/bridge.h"
#include "commands/folder_commands.h"
#include "commands/key_commands.h"
#include "commands/queue_main_thread.h"
#include "commands/signup_commands.h"
#include "commands/support_commands.h"
#include "commands/target_commands.h"
#include "commands/working_commands.h"
#include "support/recording_shell.h"
#include "unit/commands/fakes.h"

namespace qv {
namespace {

// A bridge wired with the real commands, a recording shell and one fake tool. The bridge is
// declared after everything it is built from, so it is constructed later and destroyed earlier
// than those members. The commands join the table in the constructor body, when the bridge already
// exists, so the bridge has to look names up in this same table and not in a copy taken at
// construction.
struct Harness {
  TargetRegistry targets;
  CommandTable table;
  BlockingPool pool;
  QueueMainThread main_thread;
  testing::RecordingEvents events;
  testing::RecordingBrowser browser;
  Bridge bridge{table, pool, main_thread, BrandProfile::compiled_in(), events, browser};
  bool chooser_shown = false;

  // Only Claude Code is built in: an enabled id without its target reads as unknown.
  Harness() {
    targets.add(std::make_unique<testing_support::FakeTarget>(TargetId::claude_cli));
    register_target_commands(table, targets);
    register_key_commands(table, targets);
    register_signup_commands(table);
    register_folder_commands(table, [this](const platform::FolderChoice&) {
      chooser_shown = true;
      return std::expected<std::optional<std::string>, std::string>(std::nullopt);
    });
    register_working_commands(table, targets);
    register_support_commands(table, targets);
  }

  // Turns the callback interface into a plain return value. The callback writes to a local by
  // reference, so this must not return before the answer has arrived; run_until keeps serving the
  // main thread's queue until then. The args text must be valid JSON, since Json::parse throws
  // otherwise.
  CommandOutcome call(std::string_view name, const char* args) {
    std::optional<CommandOutcome> outcome;
    bridge.call(name, Json::parse(args), [&](CommandOutcome o) { outcome = std::move(o); });
    main_thread.run_until([&] { return outcome.has_value(); });
    return *outcome;
  }
};

TEST(ArgumentRejections, EveryCommandNamesItselfAndTheArgument) {
  struct Case {
    const char* command;
    const char* args;
    const char* rejection;
  };
  // Values are never converted: the integer 123456 is refused as a code although its digits would
  // make a fine string. An array instead of an object reads as a missing argument. For probe_key,
  // codex_cli is refused as an id, but claude_app passes and the complaint moves on to fresh, even
  // though this harness has no such target.
  const std::vector<Case> cases = {
      {"configure_target", R"({"id":"claude_cli","apiKey":5})",
       "invalid args `apiKey` for command `configure_target`: invalid type: integer `5`, expected "
       "a string"},
      {"open_target", R"({"id":"claude_cli","folder":true})",
       "invalid args `folder` for command `open_target`: invalid type: boolean `true`, expected a "
       "string"},
      {"store_api_key", R"({})",
       "invalid args `apiKey` for command `store_api_key`: command store_api_key missing required "
       "key apiKey"},
      {"probe_candidate_key", R"({"apiKey":null})",
       "invalid args `apiKey` for command `probe_candidate_key`: invalid type: null, expected a "
       "string"},
      {"probe_key", R"({"id":"codex_cli","fresh":true})",
       "invalid args `id` for command `probe_key`: unknown target: codex_cli"},
      {"probe_key", R"({"id":"claude_app"})",
       "invalid args `fresh` for command `probe_key`: command probe_key missing required key "
       "fresh"},
      {"sign_out", R"({"removeFromTargets":"yes"})",
       "invalid args `removeFromTargets` for command `sign_out`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"signup_request", R"({"name":"Ana"})",
       "invalid args `email` for command `signup_request`: command signup_request missing "
       "required key email"},
      {"signup_verify", R"({"requestId":"r-1","code":123456})",
       "invalid args `code` for command `signup_verify`: invalid type: integer `123456`, expected "
       "a string"},
      {"make_project_folder", R"([])",
       "invalid args `name` for command `make_project_folder`: command make_project_folder "
       "missing required key name"},
      {"choose_project_folder", R"({"title":"Pasta","start":[]})",
       "invalid args `start` for command `choose_project_folder`: invalid type: sequence, "
       "expected a string"},
      {"support_summary", R"({"lastFailure":{}})",
       "invalid args `lastFailure` for command `support_summary`: invalid type: map, expected a "
       "string"},
  };
  // One harness serves all the cases, so the chooser check after the loop covers every call made
  // in it.
  Harness h;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    auto outcome = h.call(c.command, c.args);
    // Stops the test here if a bad argument was accepted, because the next line reads an error
    // that would not exist.
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().value, Json(c.rejection));
  }
  // The choose_project_folder case has a good title and a bad start, so this shows that the later
  // argument is also read before the chooser opens.
  EXPECT_FALSE(h.chooser_shown);
}

// The commands on one tool: an id that is missing, unknown, or enabled but not built in.
TEST(ArgumentRejections, EveryToolCommandRefusesAnIdItCannotServe) {
  Harness h;
  for (const char* command :
       {"detect_target", "install_target", "configure_target", "unconfigure_target",
        "uninstall_target", "open_target", "close_target", "restart_target", "probe_disk_key",
        "adopt_disk_key", "restart_status", "install_git"}) {
    SCOPED_TRACE(command);
    const std::string prefix = "invalid args `id` for command `" + std::string(command) + "`: ";
    // The list is rebuilt for each command because the first reason contains its name. The other
    // reasons are wrapped in std::string so that all three pairs have one type, which a braced
    // list in a range-for needs. Claude_CLI shows that ids are matched by exact case.
    for (const auto& [args, reason] :
         {std::pair{R"({})", "command " + std::string(command) + " missing required key id"},
          std::pair{R"({"id":"Claude_CLI"})", std::string("unknown target: Claude_CLI")},
          std::pair{R"({"id":"claude_app"})", std::string("unknown target: claude_app")}}) {
      SCOPED_TRACE(args);
      auto outcome = h.call(command, args);
      ASSERT_FALSE(outcome.has_value());
      EXPECT_EQ(outcome.error().value, Json(prefix + reason));
    }
  }
  EXPECT_TRUE(h.events.sent.empty()) << "a refused call sent progress";
}

}  // namespace
}  // namespace qv
