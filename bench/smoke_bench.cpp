#include <benchmark/benchmark.h>

#include <numeric>
#include <vector>

// Keeps the benchmark wiring built until the subsystem benchmarks replace it.
static void BM_Accumulate(benchmark::State& state) {
  std::vector<int> v(static_cast<size_t>(state.range(0)), 1);
  for (auto _ : state) benchmark::DoNotOptimize(std::accumulate(v.begin(), v.end(), 0));
}
BENCHMARK(BM_Accumulate)->Arg(1 << 16);
