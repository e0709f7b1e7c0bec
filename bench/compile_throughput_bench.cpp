// The policy text compiler's throughput in warm memory: build_context and write_text of a loaded
// scene of 1,000 and 10,000 boxes (and as many protected users), over and over, into one reused
// output buffer of the staged file's size (1 MiB) that drains into nothing, so that neither the
// file system nor fresh memory is timed. bytes_per_second is the policy text written per second
// (target: at least 1 GB/s), in wall-clock time like every other figure; text_bytes the size of
// one compiled text.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "bench_documents.hpp"
#include "compiler/compiler.hpp"
#include "document/policy_json.hpp"
#include "io/output_buffer.hpp"

namespace trelis {
namespace {

// An output buffer whose full buffers are counted and dropped.
class Discard final : public OutputBuffer {
 public:
  Discard() : OutputBuffer(std::size_t{1} << 20) {}
  std::size_t drained() const { return drained_; }

 private:
  void drain(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    drained_ += bytes.size();
  }
  std::size_t drained_ = 0;
};

void BM_CompileThroughput(benchmark::State& state) {
  const auto policy = load_policy(bench_document("scene-" + std::to_string(state.range(0))));
  if (!policy) {
    state.SkipWithError("scene missing or unreadable (build the bench_documents target)");
    return;
  }
  Discard out;
  for (auto _ : state) {
    write_text(build_context(*policy), out);
    out.flush();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(out.drained()));
  state.counters["text_bytes"] =
      static_cast<double>(out.drained()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CompileThroughput)
    ->ArgName("entries")
    ->Arg(1000)
    ->Arg(10000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelis
