// The policy text compiler on box scenes of 1,000 to 100,000 boxes and as many protected users.
// The time per entry (box or protected user) must stay flat as the scene grows.
//
// The 100,000-box scene compiles to about 200 MB of text from about as much in rule elements.
// glibc gives a freed heap top larger than its trim threshold (at most 64 MB by default) back to
// the kernel, so each iteration at that size pays the first-touch page faults of all its memory,
// which the smaller scenes avoid by reusing the heap. To compare like with like, run with the
// allocator keeping its memory:
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=4000000000:glibc.malloc.top_pad=1000000000
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "policy/compiler.hpp"
#include "policy/unsafe_policy_text.hpp"

namespace trelis {
namespace {

// A scene whose "boxctl" module holds `entries` boxes (every other one hidden) and `entries`
// protected users, beside a module with a few ordinary rules.
Policy box_scene(std::int64_t entries) {
  Module boxctl;
  boxctl.type = "boxctl";
  boxctl.enabled = true;
  boxctl.interactive = Interactive::Authorize;
  vars::Box boxes;
  vars::Username users;
  for (std::int64_t i = 0; i < entries; ++i) {
    const std::string user = "user" + std::to_string(i);
    boxes.value.push_back({user, "box" + std::to_string(i), i % 2 == 0});
    users.value.push_back(user);
  }
  boxctl.variables.push_back({"box_list", std::move(boxes)});
  boxctl.variables.push_back({"user_protect", std::move(users)});

  Module net;
  net.type = "netctl";
  net.enabled = true;
  net.variables.push_back({"tools", vars::Path{{"/usr/bin/ping", "/usr/bin/ssh"}}});
  net.variables.push_back({"hosts", vars::Func{{"a", "b"}}});
  for (int i = 0; i < 10; ++i) {
    net.rules.push_back({std::nullopt,
                         "allow",
                         "*",
                         "*",
                         "tools",
                         "file",
                         {"read", "exec"},
                         "if ($net) && check(@@hosts@@)",
                         ""});
  }

  Policy policy;
  policy.scene = "qel_boxctl";
  policy.enabled = true;
  policy.priority = 5;
  policy.modules.push_back({"boxctl", std::move(boxctl)});
  policy.modules.push_back({"net", std::move(net)});
  return policy;
}

void report_per_entry(benchmark::State& state, std::int64_t entries) {
  const std::int64_t per_iteration = 2 * entries;  // boxes and protected users
  state.SetItemsProcessed(state.iterations() * per_iteration);
  state.counters["entries"] = static_cast<double>(per_iteration);
  // Shown in seconds per entry, for example 330.5ns.
  state.counters["time_per_entry"] = benchmark::Counter(
      static_cast<double>(per_iteration),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CompileBoxScene(benchmark::State& state) {
  const Policy policy = box_scene(state.range(0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = render_text(build_context(policy));
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  report_per_entry(state, state.range(0));
  state.counters["text_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_CompileBoxScene)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

void BM_FindUnsafePolicyText(benchmark::State& state) {
  const Policy policy = box_scene(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(find_unsafe_policy_text(policy));
  }
  report_per_entry(state, state.range(0));
}
BENCHMARK(BM_FindUnsafePolicyText)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace trelis
