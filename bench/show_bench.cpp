// The whole show as the user runs it: the built program, headless in
// virtual time at 60 frames a second, as one process (wall time and peak
// resident memory), without the sound card and with it, and the time from
// launch to the first frame drawn.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "pc/machine.h"
#include "support/run_command.h"
#include "sys.h"

namespace {

using test_support::Finished;

// Runs the built program with its output thrown away, in the build folder
// (where the data set is).
Finished run_vorn(std::vector<std::string> args) {
  args.insert(args.begin(), VORN_PROGRAM);
  return test_support::run({args, VORN_BINARY_DIR, {}, test_support::Output::discard});
}

const std::vector<std::string> kHeadless = {"--display=none", "--card=none", "--time=virtual", "--fps=60"};

void WholeShowHeadless(benchmark::State& state) {
  Finished p;
  for (auto _ : state) p = run_vorn(kHeadless);
  if (p.status != 0) state.SkipWithError(("vorn ended with status " + std::to_string(p.status)).c_str());
  state.counters["wall_s"] = p.seconds;
  state.counters["peak_rss_MB"] = p.peak_mb;
}
BENCHMARK(WholeShowHeadless)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The same with the sound card: the player mixing, the card taking its
// bytes at their machine times, no audio device.
void WholeShowHeadlessWithCard(benchmark::State& state) {
  Finished p;
  for (auto _ : state) p = run_vorn({"--display=none", "--audio=none", "--time=virtual", "--fps=60"});
  if (p.status != 0) state.SkipWithError(("vorn ended with status " + std::to_string(p.status)).c_str());
  state.counters["wall_s"] = p.seconds;
  state.counters["peak_rss_MB"] = p.peak_mb;
}
BENCHMARK(WholeShowHeadlessWithCard)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Escape held from 1.0 s of machine time: the show ends at the Escape test
// of its first frame, so the process lasts from launch to the first frame
// drawn and shown, plus the shutdown.
void LaunchToFirstFrameProcess(benchmark::State& state) {
  Finished p;
  for (auto _ : state) {
    std::vector<std::string> args = kHeadless;
    args.push_back("--press=esc@1.0");
    p = run_vorn(args);
  }
  if (p.status != 0) state.SkipWithError(("vorn ended with status " + std::to_string(p.status)).c_str());
  state.counters["wall_ms"] = p.seconds * 1000;
}
BENCHMARK(LaunchToFirstFrameProcess)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The machine a command line gives, on the build folder's data set; none,
// with the benchmark skipped, for a line the program refuses.
std::optional<pc::MachineConfig> machine_for(benchmark::State& state, const std::vector<std::string>& args) {
  try {
    pc::MachineConfig config = host::parse_command_line(args).machine;
    config.root = VORN_BINARY_DIR;
    return config;
  } catch (const host::UsageError& e) {
    state.SkipWithError(e.what());
    return std::nullopt;
  }
}

// The same inside this process, from the machine's power-on to the moment
// the first frame is on the display: start-up with all loading, prologue,
// music step and one frame.
struct FirstFrameShown {};

void LaunchToFirstFrameInProcess(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    std::optional<pc::MachineConfig> config = machine_for(state, kHeadless);
    if (!config) break;
    auto begin = std::chrono::steady_clock::now();
    pc::Machine machine(*config);
    vorn::show::set_first_frame_observer([](const vorn::show::Row&, int) { throw FirstFrameShown{}; });
    try {
      vorn::main();
    } catch (const FirstFrameShown&) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    } catch (const pc::ProcessExit& e) {
      state.SkipWithError(("the show ended with status " + std::to_string(e.status)).c_str());
    }
    vorn::show::set_first_frame_observer(nullptr);
  }
  state.counters["first_frame_ms"] = ms;
}
// Once: the show's scene store is loaded once per process, as on the original.
BENCHMARK(LaunchToFirstFrameInProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --start at the last row: from the machine's power-on (start-up with all
// loading) through the whole script in virtual time, drawing only each
// run's last frame, to the moment the row begins; with the card, whose
// music and mixing go on all the way.
struct RowReached {};

void ReachLastRowInProcess(benchmark::State& state) {
  double ms = 0;
  for (auto _ : state) {
    std::optional<pc::MachineConfig> config =
        machine_for(state, {"--display=none", "--card=sb", "--time=virtual", "--fps=60"});
    if (!config) break;
    auto begin = std::chrono::steady_clock::now();
    pc::Machine machine(*config);
    vorn::show::set_start(static_cast<int>(vorn::show::script().size()) - 1, [] { throw RowReached{}; });
    try {
      vorn::main();
    } catch (const RowReached&) {
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    } catch (const pc::ProcessExit& e) {
      state.SkipWithError(("the show ended with status " + std::to_string(e.status)).c_str());
    }
    vorn::show::set_start(0, nullptr);
  }
  state.counters["reached_ms"] = ms;
}
// Once, as above: the scene store is loaded once per process.
BENCHMARK(ReachLastRowInProcess)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
