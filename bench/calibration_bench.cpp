// A fixed piece of work that depends on nothing in the project.
// scripts/bench-history.sh divides every figure by its time, taken in the
// same process, so that a machine running faster or slower for a while
// (frequency scaling, neighbours on the core's cache) cancels out.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

namespace {

void BM_Calibration(benchmark::State& state) {
  std::array<uint32_t, 4096> table;  // 16 KiB: held in the first-level cache
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = i * 2654435761u;
  uint32_t x = 1;
  for (auto _ : state) {
    // A chain of dependent multiplications and loads, as the mixer and the
    // rasteriser run them.
    for (int i = 0; i < 100000; ++i) x = x * 1664525u + 1013904223u + table[x >> 20];
    benchmark::DoNotOptimize(x);
  }
}
BENCHMARK(BM_Calibration)->Unit(benchmark::kMicrosecond);

}  // namespace
