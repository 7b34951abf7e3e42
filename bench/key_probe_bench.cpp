// The key probe against a local HTTPS gateway on loopback: what one probe of a working key costs
// (time, and connections opened per probe), and the pauses of a fresh key refused twice before
// it is accepted, on the real clock.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <memory>

#include "net/key_probe.h"
#include "unit/net/net_fixture.h"

namespace qv {
namespace {

constexpr const char* kAccepted = R"({"content":[{"text":"ok"}]})";

struct LocalGateway {
  std::unique_ptr<testing::ScriptedServer> server = testing::trusted_service();
  BrandProfile brand =
      testing::brand_with(server->origin(), server->origin(), server->origin(), server->origin());
};

void BM_ProbeOfAWorkingKey(benchmark::State& state) {
  LocalGateway gateway;
  gateway.server->reply({.body = kAccepted}, 0);
  for (auto _ : state) {
    auto result = probe_gateway(ProbeMode::claude, "sk-bench-key", false, gateway.brand);
    if (!result || result->verdict != ProbeVerdict::accepted) {
      state.SkipWithError("the probe was not accepted");
      return;
    }
  }
  state.counters["connections_per_probe"] =
      static_cast<double>(gateway.server->connection_count()) /
      static_cast<double>(state.iterations());
}
BENCHMARK(BM_ProbeOfAWorkingKey)->Unit(benchmark::kMillisecond);

// The real clock's pauses between the tries: 2 s and 4 s, nothing more.
void BM_FreshKeyRefusedTwiceThenAccepted(benchmark::State& state) {
  LocalGateway gateway;
  for (auto _ : state) {
    state.PauseTiming();
    gateway.server->reset();
    gateway.server->reply({.status = 401, .body = "{}"}, 2);
    gateway.server->reply({.body = kAccepted});
    state.ResumeTiming();
    auto result = probe_gateway(ProbeMode::claude, "sk-bench-key", true, gateway.brand);
    if (!result || result->verdict != ProbeVerdict::accepted) {
      state.SkipWithError("the third try was not accepted");
      return;
    }
  }
}
BENCHMARK(BM_FreshKeyRefusedTwiceThenAccepted)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  // The local test authority of this build, unless the caller names another.
  ::setenv("QV_TEST_AUTHORITY_DIR", QV_BENCH_AUTHORITY_DIR, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
