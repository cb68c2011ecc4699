// The explorer's frames per second in a busy scene: the program itself in
// this process, in virtual time (the scene clock, its moves and the timer's
// interrupts go on as in real time), in the scene with the most polygons of
// the data set for a minute of machine time: three seconds walking forward
// into it from its first camera, then looking on as its objects move.
// Without a card (the engine alone) and with one (the section's module
// mixed as well, as the explorer runs by default).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "grafik/world.h"
#include "host/options.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "sound/soundmod_setup.h"
#include "sys.h"
#include "system/system.h"

namespace {

constexpr int kBusyScene = 30;  // 979 polygons
constexpr double kMachineSeconds = 60;

void BM_ExplorerBusyScene(benchmark::State& state) {
  if (!std::filesystem::exists(std::filesystem::path(VORN_BINARY_DIR) / "data/scene30.wrl")) {
    state.SkipWithError("no data set in the build folder");
    return;
  }
  uint64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    vorn::system_globals_reset();
    vorn::grafik_globals_reset();
    vorn::explore::globals_reset();
    vorn::sound_globals_reset();
    pc::MachineConfig config =
        host::parse_command_line({"--time=virtual", state.range(0) ? "--card=sb" : "--card=none"}).machine;
    config.root = VORN_BINARY_DIR;
    pc::Machine machine(config);
    const pc::KeyCode w{0x11}, escape{0x01};
    machine.keyboard().press_at(0, w, pc::ticks_for_ms(3000));
    machine.keyboard().press_at(pc::ticks_for_ms(static_cast<int64_t>(kMachineSeconds * 1000)), escape,
                                pc::ticks_for_ms(200));
    vorn::explore::set_start({.scene = kBusyScene, .camera = std::nullopt, .paused = false});
    const auto begin = std::chrono::steady_clock::now();
    try {
      vorn::explore::main();
    } catch (const pc::ProcessExit&) {
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    frames += machine.frames_counted();
  }
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["fps"] = static_cast<double>(frames) / seconds;
}
BENCHMARK(BM_ExplorerBusyScene)
    ->ArgName("card")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
