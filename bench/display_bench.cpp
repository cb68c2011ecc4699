// The frame output: one full frame reduced to the monochrome page.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "grafik/vscreen.h"
#include "pc/machine.h"

namespace {

void BM_ShowvsFullFrame(benchmark::State& state) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine machine(config);
  // A frame of mixed dark and lit pixels, so no branch is always taken.
  uint32_t seed = 1;
  for (auto& p : vorn::vs) {
    seed = seed * 1664525 + 1013904223;
    p = static_cast<uint8_t>(seed >> 24);
  }
  for (auto _ : state) {
    vorn::showvs();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowvsFullFrame);

}  // namespace
