// Detection of the Claude desktop app against a realistic profile: the app installed as an
// executable (so the package question is not needed) and a configuration library with a few user
// entries and ours applied. Detection is the three reads the command layer combines.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "targets/claude_app.h"

namespace {

namespace fs = std::filesystem;

void put(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  qv::testing::write_file(file, text);
}

void BM_ClaudeAppDetect(benchmark::State& state) {
  qv::testing::TempDir root;
  const fs::path home = root / "home";
  const fs::path local = root / "local";
  ::setenv("USERPROFILE", home.c_str(), 1);
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
  put(local / "AnthropicClaude" / "claude.exe", "");
  const fs::path library = local / "Claude-3p" / "configLibrary";
  std::string entries;
  for (int i = 0; i < 8; ++i) {
    const std::string id = "user-" + std::to_string(i);
    entries += R"({"id":")" + id + R"(","name":"Profile )" + std::to_string(i) + "\"},";
    put(library / (id + ".json"), R"({"inferenceProvider":"bedrock"})");
  }
  const std::string own = "0b6f7c1e-2d4a-4c8e-9f10-3a5b7c9d1e2f";
  put(library / "_meta.json", R"({"appliedId":")" + own + R"(","entries":[)" + entries +
                                  R"({"id":")" + own + R"(","name":"Quorvane"}]})");
  put(library / (own + ".json"),
      R"({"inferenceProvider":"gateway","inferenceCredentialKind":"static",)"
      R"("inferenceGatewayBaseUrl":"https://gateway.example","inferenceGatewayApiKey":"sk-bench-1234",)"
      R"("inferenceGatewayAuthScheme":"x-api-key","inferenceModels":["Sonnet 5.5","Opus 5.5","Haiku"]})");

  qv::ClaudeAppTarget target(qv::BrandProfile::compiled_in());
  for (auto _ : state) {
    auto installed = target.installation_state();
    auto gateway = target.gateway_state();
    auto key = target.key_state();
    if (!installed || !gateway || !key || *gateway != qv::GatewayState::ours) {
      state.SkipWithError("detection failed");
      break;
    }
    benchmark::DoNotOptimize(key->key);
  }
}
BENCHMARK(BM_ClaudeAppDetect)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
