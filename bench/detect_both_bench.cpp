// Detecting both Claude targets at once, as the home screen does, against each alone: two
// `detect_target` bodies sent through the bridge together run on two workers of the blocking
// pool, so both together should take about as long as the slower one. The desktop app is installed
// only as a package here, so its detection asks PowerShell (the simulated toolbox's) and is the
// slow one; Claude Code is installed where the official script puts it.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "commands/bridge.h"
#include "commands/queue_main_thread.h"
#include "commands/target_commands.h"
#include "keys/key_store.h"
#include "support/memory_credential_store.h"
#include "support/recording_shell.h"
#include "support/sandbox_profile.h"
#include "targets/claude_app.h"
#include "targets/claude_app_desktop.h"
#include "targets/claude_cli.h"

namespace qv {
namespace {

struct Machine {
  testing::SandboxProfile profile;
  std::filesystem::path toolbox_state = profile.local() / "toolbox";
  testing::MemoryCredentialStore credentials;
  KeyStore keys{credentials, KeyStore::brand_entry()};
  ClaudeCliTarget cli{BrandProfile::compiled_in()};
  ClaudeAppTarget app{BrandProfile::compiled_in()};

  CommandTable table;
  BlockingPool pool;
  QueueMainThread main_thread;
  testing::RecordingEvents events;
  testing::RecordingBrowser browser;
  Bridge bridge{table, pool, main_thread, BrandProfile::compiled_in(), events, browser};

  Machine() {
    profile.set("PATH", std::string(QV_BENCH_TOOLBOX_DIR) + ":" + profile.path_folder().string() +
                            ":/usr/bin:/bin");
    profile.set("QV_TOOLBOX_STATE", toolbox_state.string());
    testing::SandboxProfile::write(toolbox_state / "appx" / std::string(kClaudeAppPackageName), "");
    testing::SandboxProfile::write(profile.home() / ".local" / "bin" / "claude.exe", "MZ");
    testing::SandboxProfile::write(profile.settings(), "{\n  \"model\": \"opus\"\n}\n");
    add("detect_cli", cli);
    add("detect_app", app);
  }

  void add(const std::string& name, ToolTarget& target) {
    table.add({.name = name,
               .mode = Command::Mode::blocking,
               .run = [this, &target](const ArgReader&, CommandContext&) -> CommandOutcome {
                 auto report = detect_target(target, keys);
                 if (!report) return std::unexpected(Rejection::plain(report.error().message()));
                 return report->to_json();
               },
               .interrupted = {}});
  }

  // Sends the commands together and waits for every answer; false when one failed. The first
  // command's answer time is kept: sent with the slow one, it must not wait for it.
  bool detect(std::initializer_list<const char*> commands, double& first_answer_ms) {
    std::size_t answered = 0;
    bool ok = true;
    const auto sent = std::chrono::steady_clock::now();
    for (const char* command : commands) {
      const bool first = command == *commands.begin();
      bridge.call(command, Json::object(), [&, first](CommandOutcome outcome) {
        ok = ok && outcome.has_value();
        ++answered;
        if (first) {
          first_answer_ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                  .count();
        }
      });
    }
    main_thread.run_until([&] { return answered == commands.size(); });
    return ok;
  }
};

void run(benchmark::State& state, std::initializer_list<const char*> commands) {
  Machine machine;
  double first_answers_ms = 0;
  for (auto _ : state) {
    double first_answer_ms = 0;
    if (!machine.detect(commands, first_answer_ms)) {
      state.SkipWithError("a detection failed");
      return;
    }
    first_answers_ms += first_answer_ms;
  }
  state.counters["first_answer_ms"] =
      first_answers_ms /
      static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

void BM_DetectClaudeCodeAlone(benchmark::State& state) {
  run(state, {"detect_cli"});
}
void BM_DetectClaudeDesktopAlone(benchmark::State& state) {
  run(state, {"detect_app"});
}
void BM_DetectBothAtOnce(benchmark::State& state) {
  run(state, {"detect_cli", "detect_app"});
}

BENCHMARK(BM_DetectClaudeCodeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectClaudeDesktopAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DetectBothAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
