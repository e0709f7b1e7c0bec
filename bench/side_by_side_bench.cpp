// The scene document's load, save and compile, each timed beside what bounds it, on the same
// bytes in the same run: a plain RapidJSON DOM parse, RapidJSON's PrettyWriter of that DOM, and a
// memcpy of the produced policy text into a new buffer.
//
// The scenes are written by make_scene.py at build time (kEntries and kLargest). Every iteration
// times the product and its baseline back to back, so that both see the same load on the machine;
// the counters give the medians and their ratio:
//   bytes        the input of the product (JSON for load and save, policy text for compile)
//   product_ms   median time of one product call
//   baseline_ms  median time of one baseline call
//   ratio        product_ms / baseline_ms
// The benchmark's own time column is the product's (manual time, mean).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include "io/file_io.hpp"
#include "policy/compiler.hpp"
#include "policy/policy_json.hpp"

namespace trelis {
namespace {

// Scenes of about 10 KB, then 1,000 to 100,000 boxes and as many protected users.
constexpr int kEntries[] = {20, 1000, 10000};
constexpr int kLargest = 100000;

std::string scene_bytes(int entries) {
  const std::string path =
      std::string(TRELIS_BENCH_SCENE_DIR) + "/scene-" + std::to_string(entries) + ".json";
  auto bytes = read_file(path);
  return bytes ? std::move(*bytes) : std::string();
}

using Clock = std::chrono::steady_clock;

template <class F>
double seconds_of(F&& call) {
  const auto start = Clock::now();
  call();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t mid = samples.size() / 2;
  return samples.size() % 2 == 1 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

// Runs `product` and `baseline` once per iteration, the product's time as the iteration time,
// and reports both medians and their ratio.
template <class P, class B>
void side_by_side(benchmark::State& state, std::size_t bytes, P product, B baseline) {
  std::vector<double> product_times;
  std::vector<double> baseline_times;
  for (auto _ : state) {
    const double product_time = seconds_of(product);
    baseline_times.push_back(seconds_of(baseline));
    product_times.push_back(product_time);
    state.SetIterationTime(product_time);
  }
  const double product_median = median(product_times);
  const double baseline_median = median(baseline_times);
  state.counters["bytes"] = static_cast<double>(bytes);
  state.counters["product_ms"] = product_median * 1e3;
  state.counters["baseline_ms"] = baseline_median * 1e3;
  state.counters["ratio"] = baseline_median > 0 ? product_median / baseline_median : 0;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// parse_policy against rapidjson::Document::Parse of the same bytes.
void BM_Load(benchmark::State& state) {
  const std::string json = scene_bytes(static_cast<int>(state.range(0)));
  if (json.empty() || !parse_policy(json)) {
    state.SkipWithError("scene missing or unreadable (run make_scene.py)");
    return;
  }
  side_by_side(
      state, json.size(),
      [&] {
        auto policy = parse_policy(json);
        benchmark::DoNotOptimize(policy);
      },
      [&] {
        rapidjson::Document document;
        document.Parse(json.data(), json.size());
        benchmark::DoNotOptimize(document);
      });
}

// serialize_policy against PrettyWriter (indent 2) of a DOM of the same document. Both write
// the same bytes, which are those of the scene file.
void BM_Save(benchmark::State& state) {
  const std::string json = scene_bytes(static_cast<int>(state.range(0)));
  auto policy = parse_policy(json);
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  auto pretty = [&] {
    rapidjson::StringBuffer buffer;
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    writer.SetIndent(' ', 2);
    document.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
  };
  if (!policy || document.HasParseError() || serialize_policy(*policy) != json ||
      pretty() != json) {
    state.SkipWithError("the scene does not save back to its own bytes");
    return;
  }
  side_by_side(
      state, json.size(),
      [&] {
        auto saved = serialize_policy(*policy);
        benchmark::DoNotOptimize(saved);
      },
      [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
      });
}

// build_context + render_text against a memcpy of the produced text into a new buffer.
void BM_Compile(benchmark::State& state) {
  const std::string json = scene_bytes(static_cast<int>(state.range(0)));
  auto policy = parse_policy(json);
  if (!policy) {
    state.SkipWithError("scene missing or unreadable (run make_scene.py)");
    return;
  }
  const std::string text = render_text(build_context(*policy));
  side_by_side(
      state, text.size(),
      [&] {
        std::string compiled = render_text(build_context(*policy));
        benchmark::DoNotOptimize(compiled);
      },
      [&] {
        std::unique_ptr<char[]> copy(new char[text.size()]);
        std::memcpy(copy.get(), text.data(), text.size());
        benchmark::DoNotOptimize(copy.get());
        benchmark::ClobberMemory();
      });
}

void scenes(benchmark::internal::Benchmark* bench) {
  for (int entries : kEntries) bench->Arg(entries);
  bench->ArgName("entries")->UseManualTime()->Unit(benchmark::kMillisecond);
}

// The largest scene takes seconds per iteration: a fixed count still gives a median.
void largest_scene(benchmark::internal::Benchmark* bench) {
  bench->Arg(kLargest)->ArgName("entries")->UseManualTime()->Unit(benchmark::kMillisecond);
  bench->Iterations(5);
}

BENCHMARK(BM_Load)->Apply(scenes);
BENCHMARK(BM_Load)->Apply(largest_scene);
BENCHMARK(BM_Save)->Apply(scenes);
BENCHMARK(BM_Save)->Apply(largest_scene);
BENCHMARK(BM_Compile)->Apply(scenes);
BENCHMARK(BM_Compile)->Apply(largest_scene);

}  // namespace
}  // namespace trelis
