// Settings files far larger than anyone keeps by hand (tens of thousands of members, a megabyte):
// reading, changing and rendering one must grow with its size, not with its square. Also the
// reads the home screen makes of such a file for Claude Code at start.

#include <benchmark/benchmark.h>

#include <string>

#include "net/remote_config.h"
#include "support/sandbox_profile.h"
#include "system/formats/ordered_object.h"
#include "system/formats/settings_json.h"
#include "targets/claude_cli.h"

namespace qv {
namespace {

// A settings file whose "env" holds `members` variables (about 50 bytes each), or as many as
// reach `bytes` when that is given.
std::string large_settings(std::size_t members, std::size_t bytes = 0) {
  std::string text = "{\n  \"model\": \"opus\",\n  \"env\": {\n";
  for (std::size_t i = 0; bytes > 0 ? text.size() < bytes : i < members; ++i) {
    if (i > 0) text += ",\n";
    text += "    \"VARIABLE_" + std::to_string(i) + "\": \"value-" + std::to_string(i) +
            "-abcdefghijklmnop\"";
  }
  text += "\n  },\n  \"includeCoAuthoredBy\": false\n}\n";
  return text;
}

// What a configuration does to the text: parse it, set the gateway's two variables in "env"
// (one new member, one changed), drop one, and render the result.
void read_change_render(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto settings = parse_json_object(text);
    if (!settings) {
      state.SkipWithError("the text did not parse");
      break;
    }
    Json& env = (*settings)["env"];
    put_member(env, "ANTHROPIC_BASE_URL", "https://gateway.example/v1");
    put_member(env, "VARIABLE_7", "changed");
    remove_member(env, "VARIABLE_3");
    benchmark::DoNotOptimize(render_settings_json(*settings));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["file_bytes"] = static_cast<double>(text.size());
}

void BM_ReadChangeRenderMembers(benchmark::State& state) {
  read_change_render(state, large_settings(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_ReadChangeRenderMembers)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond);

void BM_ReadChangeRenderOneMegabyte(benchmark::State& state) {
  read_change_render(state, large_settings(0, 1024 * 1024));
}
BENCHMARK(BM_ReadChangeRenderOneMegabyte)->Unit(benchmark::kMillisecond);

// Claude Code's gateway and key states, as the home screen asks for them, with the large file.
void BM_ClaudeCliDetectLarge(benchmark::State& state) {
  testing::SandboxProfile profile;
  testing::SandboxProfile::write(profile.settings(),
                                 large_settings(static_cast<std::size_t>(state.range(0))));
  ClaudeCliTarget target(BrandProfile::compiled_in(),
                         [] { return built_in_claude_config(BrandProfile::compiled_in()); });
  for (auto _ : state) {
    benchmark::DoNotOptimize(target.gateway_state());
    benchmark::DoNotOptimize(target.key_state());
  }
}
BENCHMARK(BM_ClaudeCliDetectLarge)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
