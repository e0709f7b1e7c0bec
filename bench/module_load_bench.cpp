// Loading stays linear in the number of modules: load_policy of documents of 1,000 and 40,000
// small modules (make_scene.py --modules), read from the page cache, in warm memory (after a few
// loads of the same document).
// time_per_module is one load's wall-clock time divided by its modules; bench/summarize.py divides
// the figure at 40,000 modules by the one at 1,000 (target: at most 1.5).
#include <benchmark/benchmark.h>

#include <string>

#include "bench_documents.hpp"
#include "document/policy_json.hpp"

namespace trelis {
namespace {

constexpr int kWarmUpLoads = 5;

void BM_LoadModules(benchmark::State& state) {
  const std::string path = bench_document("modules-" + std::to_string(state.range(0)));
  // Warm memory: the first loads of a large document take fresh memory from the kernel (about
  // five times the time of a later load at 40,000 modules) until the allocator keeps what the
  // load frees; a few loads before the timing put both sizes in that regime.
  for (int warm_up = 0; warm_up < kWarmUpLoads; ++warm_up) {
    if (!load_policy(path)) {
      state.SkipWithError("document missing or unreadable (build the bench_documents target)");
      return;
    }
  }
  for (auto _ : state) {
    auto policy = load_policy(path);
    benchmark::DoNotOptimize(policy);
  }
  const auto modules = static_cast<double>(state.range(0));
  state.counters["modules"] = modules;
  state.counters["time_per_module"] = benchmark::Counter(
      modules, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadModules)
    ->ArgName("modules")
    ->Arg(1000)
    ->Arg(40000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelis
