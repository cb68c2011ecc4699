// The data forge as one process, as the build runs it: every picture, the
// six modules and the voice bank into a fresh folder. The figure to hold is
// well under ten seconds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_command.h"

namespace {

void BM_ForgeWholeDataSet(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string forge = (fs::path(VORN_BINARY_DIR) / "tools" / "forge" / "forge").string();
  const fs::path dir = fs::temp_directory_path() / ("vorn_forge_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(dir);
    if (test_support::run_command({forge, dir.string()}) != 0) state.SkipWithError("the forge failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ForgeWholeDataSet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
