// The frame output: one full frame reduced to the monochrome page (and in the
// colour view copied to the VGA as well), and the host's picture of each view.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "grafik/vscreen.h"
#include "host/monitor.h"
#include "pc/machine.h"

namespace {

void BM_ShowvsFullFrame(benchmark::State& state) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.view = static_cast<pc::View>(state.range(0));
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
// 0: mono, 1: colour (the page and the VGA's picture memory).
BENCHMARK(BM_ShowvsFullFrame)->Arg(static_cast<int>(pc::View::mono))->Arg(static_cast<int>(pc::View::colour));

// The mono page packed 16 pixels at a time, as without AVX-512.
void BM_ShowvsFullFrameNarrowLanes(benchmark::State& state) {
  vorn::UsePageLanes(vorn::PageLanes::narrow);
  BM_ShowvsFullFrame(state);
  vorn::UsePageLanes(vorn::PageLanes::widest);
}
BENCHMARK(BM_ShowvsFullFrameNarrowLanes)->Arg(static_cast<int>(pc::View::mono));

// The host's picture of the display for each view: the page in the phosphor
// colour, or the VGA's memory through its colour table.
void BM_TakeScreen(benchmark::State& state) {
  const auto view = static_cast<pc::View>(state.range(0));
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  config.view = view;
  pc::Machine machine(config);
  uint32_t seed = 5;
  for (int i = 0; i < 0x20000; ++i) {
    seed = seed * 1664525 + 1013904223;
    machine.real(0xA0000)[i] = static_cast<uint8_t>(seed >> 24);  // both pictures' memory
  }
  host::Screen screen = host::screen_of(view);
  for (auto _ : state) {
    host::take_screen(machine, view, {0x33, 0xFF, 0x33}, screen);
    benchmark::DoNotOptimize(screen.rgb.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeScreen)->Arg(static_cast<int>(pc::View::mono))->Arg(static_cast<int>(pc::View::colour));

}  // namespace
