// The claude_cli target's own work against a realistic profile: file reads, parsing, the state
// record, backups and writes, the command search. The network (the remote document) and child
// processes are left out: the document is handed in, and the install/uninstall/open paths
// measured are those that decide without starting a program.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "net/remote_config.h"
#include "support/sandbox_profile.h"
#include "targets/claude_cli.h"

namespace qv {
namespace {

class NullSink final : public ProgressSink {
 public:
  using ProgressSink::emit;
  void emit(const ProgressEvent&) override {}
  std::expected<void, std::string> open_url(const std::string&) override { return {}; }
};

// A settings file of the size real users have: permissions, hooks, a few env names.
std::string realistic_settings() {
  std::string allow;
  for (int i = 0; i < 40; ++i) {
    allow +=
        std::string(i ? ",\n" : "") + "      \"Bash(npm run script-" + std::to_string(i) + ":*)\"";
  }
  return "{\n"
         "  \"$schema\": \"https://json.schemastore.org/claude-code-settings.json\",\n"
         "  \"model\": \"opus\",\n"
         "  \"permissions\": {\n    \"allow\": [\n" +
         allow +
         "\n    ],\n    \"deny\": []\n  },\n"
         "  \"env\": {\n"
         "    \"HTTP_PROXY\": \"http://proxy.internal:3128\",\n"
         "    \"ANTHROPIC_MODEL\": \"claude-custom\",\n"
         "    \"DISABLE_TELEMETRY\": \"1\"\n"
         "  },\n"
         "  \"hooks\": {\n    \"PostToolUse\": [\n      {\n        \"matcher\": \"Edit\",\n"
         "        \"hooks\": [{\"type\": \"command\", \"command\": \"prettier --write\"}]\n"
         "      }\n    ]\n  },\n"
         "  \"includeCoAuthoredBy\": false\n"
         "}\n";
}

ClaudeRemoteConfig remote_config() {
  ClaudeRemoteConfig config;
  config.base_url = BrandProfile::compiled_in().gateway_base_url;
  config.env = Json::parse(
      R"({"ANTHROPIC_MODEL": "Opus 5.5", "ANTHROPIC_SMALL_FAST_MODEL": "Sonnet 5.5",
          "ANTHROPIC_DEFAULT_OPUS_MODEL": "Opus 5.5", "ANTHROPIC_DEFAULT_SONNET_MODEL": "Sonnet 5.5",
          "ANTHROPIC_DEFAULT_HAIKU_MODEL": "Haiku"})");
  return config;
}

struct Fixture {
  testing::SandboxProfile profile;
  ClaudeCliTarget target{BrandProfile::compiled_in(), [] { return remote_config(); }};
  NullSink sink;
  std::optional<testing::ScopedVariable> path;

  Fixture() {
    // A PATH of several folders, the tool in the native folder as the official script puts it.
    std::string folders;
    for (int i = 0; i < 8; ++i) {
      const auto folder = profile.path_folder() / std::to_string(i);
      std::filesystem::create_directories(folder);
      folders += (i ? ":" : "") + folder.string();
    }
    path.emplace("PATH", folders);
    testing::SandboxProfile::write(profile.home() / ".local" / "bin" / "claude.exe", "MZ");
    testing::SandboxProfile::write(profile.settings(), realistic_settings());
  }
  void configure() {
    if (!target.configure("sk-bench-0123456789abcdef", sink)) std::abort();
  }
};

void BM_ClaudeCliDetectReads(benchmark::State& state) {
  Fixture fixture;
  fixture.configure();
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.target.installation_state());
    benchmark::DoNotOptimize(fixture.target.gateway_state());
    benchmark::DoNotOptimize(fixture.target.key_state());
  }
}
BENCHMARK(BM_ClaudeCliDetectReads)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliConfigure(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) fixture.configure();
}
BENCHMARK(BM_ClaudeCliConfigure)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliUnconfigure(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    state.PauseTiming();
    fixture.configure();
    state.ResumeTiming();
    if (!fixture.target.unconfigure(fixture.sink)) std::abort();
  }
}
BENCHMARK(BM_ClaudeCliUnconfigure)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliInstallAlreadyInstalled(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) benchmark::DoNotOptimize(fixture.target.install(fixture.sink));
}
BENCHMARK(BM_ClaudeCliInstallAlreadyInstalled)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliUninstallNative(benchmark::State& state) {
  Fixture fixture;
  const auto exe = fixture.profile.home() / ".local" / "bin" / "claude.exe";
  const auto data = fixture.profile.home() / ".local" / "share" / "claude";
  for (auto _ : state) {
    state.PauseTiming();
    testing::SandboxProfile::write(exe, "MZ");
    testing::SandboxProfile::write(data / "versions" / "2.0.1", "binary");
    state.ResumeTiming();
    if (!fixture.target.uninstall(fixture.sink)) std::abort();
  }
}
BENCHMARK(BM_ClaudeCliUninstallNative)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliOpenNotInstalled(benchmark::State& state) {
  Fixture fixture;
  std::filesystem::remove(fixture.profile.home() / ".local" / "bin" / "claude.exe");
  for (auto _ : state) benchmark::DoNotOptimize(fixture.target.open());
}
BENCHMARK(BM_ClaudeCliOpenNotInstalled)->Unit(benchmark::kMicrosecond);

void BM_ClaudeCliCloseAndRestart(benchmark::State& state) {
  Fixture fixture;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fixture.target.close());
    benchmark::DoNotOptimize(fixture.target.restart());
  }
}
BENCHMARK(BM_ClaudeCliCloseAndRestart)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
