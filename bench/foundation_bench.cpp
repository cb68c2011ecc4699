// The cost of the machine's delivery points (every port access is one) and
// of the whole start-up report with its shutdown in virtual time.
#include <benchmark/benchmark.h>

#include "pc/machine.h"
#include "system/system.h"

namespace {

pc::MachineConfig virtual_machine() {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  return c;
}

void BM_PortReadVirtualTime(benchmark::State& state) {
  pc::Machine m(virtual_machine());
  for (auto _ : state) benchmark::DoNotOptimize(m.inp(0x201));
}
BENCHMARK(BM_PortReadVirtualTime);

void BM_PortReadRealTime(benchmark::State& state) {
  pc::Machine m;
  for (auto _ : state) benchmark::DoNotOptimize(m.inp(0x201));
}
BENCHMARK(BM_PortReadRealTime);

void BM_StartupAndShutdown(benchmark::State& state) {
  for (auto _ : state) {
    pc::Machine m(virtual_machine());
    try {
      vorn::TARQinit();
      vorn::ende(0);
    } catch (const pc::ProcessExit&) {
    }
  }
}
BENCHMARK(BM_StartupAndShutdown)->Unit(benchmark::kMillisecond);

}  // namespace
