// The data forge as one process, as the build runs it: every picture, the
// six modules and the voice bank into a fresh folder. The figure to hold is
// well under ten seconds.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_ForgeWholeDataSet(benchmark::State& state) {
  namespace fs = std::filesystem;
  const std::string forge = (fs::path(VORN_BINARY_DIR) / "tools" / "forge" / "forge").string();
  const fs::path dir = fs::temp_directory_path() / ("vorn_forge_bench_" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(dir);
    if (run({forge, dir.string()}) != 0) state.SkipWithError("the forge failed");
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_ForgeWholeDataSet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
