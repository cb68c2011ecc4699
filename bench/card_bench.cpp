// vorn-mod rendering ten minutes of a real four-channel module to WAV, as a
// whole process (start, load, mixing through the emulated card in virtual
// time, file writing): its speed as a multiple of real time.
// scripts/real-modules.sh fetches the module; without it the benchmark skips.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(VORN_BINARY_DIR) / "tools" / "vorn-mod" / "vorn-mod";
const fs::path kModule = fs::path(VORN_BINARY_DIR) / ".." / "real-modules" / "tecno-winn.mod";
constexpr double kSeconds = 600;

void BM_VornModTenMinutesToWav(benchmark::State& state) {
  if (!fs::exists(kModule)) {
    state.SkipWithError("no real module: scripts/real-modules.sh fetches it into build/real-modules");
    return;
  }
  fs::path out = fs::temp_directory_path() / ("vorn_mod_bench_" + std::to_string(::getpid()) + ".wav");
  std::vector<std::string> args = {kTool.string(), kModule.string(), "--wav=" + out.string(),
                                   "--seconds=" + std::to_string(static_cast<int>(kSeconds))};
  double wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    int status = test_support::run_command(args);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("vorn-mod failed");
      break;
    }
  }
  std::error_code ec;
  fs::remove(out, ec);
  state.counters["x_real_time"] = benchmark::Counter(kSeconds * static_cast<double>(state.iterations()) / wall);
}
BENCHMARK(BM_VornModTenMinutesToWav)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace
