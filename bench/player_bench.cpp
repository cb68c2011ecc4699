// The player's speed: one refill of eight voices (in each of the mixer's
// loops), and whole real modules mixed through the sequencer (as a multiple
// of real time at 22222 Hz).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "pc/machine.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "support/mixer_rig.h"
#include "system/dpmi.h"

namespace {

constexpr int kRate = 22222;

// The mixer's low-memory buffers, and a card that is always in the half
// that was not filled last, so that every poll refills.
struct Output : test_support::MixerRig {
  explicit Output(uint16_t voices) : MixerRig(kRate, voices) { follow_refills(); }
};

pc::MachineConfig virtual_machine(const std::filesystem::path& root) {
  pc::MachineConfig c;
  c.time = pc::TimeMode::virtual_;
  c.root = root;
  return c;
}

void BM_RefillEightVoices(benchmark::State& state) {
  pc::Machine machine(virtual_machine("."));
  Output out(8);
  vorn::FillPitchTable(kRate);
  vorn::SetTickLength(125);  // chunks as a module at 125 BPM cuts them
  std::vector<std::vector<int8_t>> samples;
  const int periods[8] = {856, 428, 214, 113, 640, 320, 160, 1712};
  for (int k = 0; k < 8; ++k) {
    std::vector<int8_t> s(20000);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int8_t>(i * (k + 3));
    samples.push_back(std::move(s));
  }
  for (int k = 0; k < 8; ++k) {
    vorn::_voicepos[k] = samples[k].data();
    vorn::_VOICEEND[k] = samples[k].data() + samples[k].size();
    vorn::_VOICELOOP[k] = samples[k].data() + 1000;  // loops, so it never falls silent
    vorn::_VOICEPITCH[k] = vorn::PitchTable[periods[k]];
    vorn::_voicevolume[k] = 8 * (k + 1);
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(vorn::PollOutput());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * vorn::kHalfBytes);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(vorn::kHalfBytes) / kRate, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RefillEightVoices);

// The same with the mixer limited to AVX2 (as on processors without
// AVX-512's byte permutes), to the 128-bit lanes (as without AVX2 and in
// the web build) or to the plain loops.
void BM_RefillEightVoicesIn(benchmark::State& state, vorn::MixLoop loop) {
  vorn::UseMixLoop(loop);
  BM_RefillEightVoices(state);
  vorn::UseMixLoop(vorn::MixLoop::widest);
}
BENCHMARK_CAPTURE(BM_RefillEightVoicesIn, wide, vorn::MixLoop::wide);
BENCHMARK_CAPTURE(BM_RefillEightVoicesIn, narrow, vorn::MixLoop::narrow);
BENCHMARK_CAPTURE(BM_RefillEightVoicesIn, plain, vorn::MixLoop::plain);

// Real modules, fetched by scripts/real-modules.sh into build/real-modules,
// and the show's own, which the build's forge writes into data/.
const std::filesystem::path kRealModules = std::filesystem::path(VORN_BINARY_DIR) / ".." / "real-modules";
const std::filesystem::path kShowData = std::filesystem::path(VORN_BINARY_DIR) / "data";

void BM_MixModule(benchmark::State& state, const std::filesystem::path& folder, const char* file) {
  if (!std::filesystem::exists(folder / file)) {
    state.SkipWithError(folder == kRealModules
                            ? "no real modules: scripts/real-modules.sh fetches them into build/real-modules"
                            : "no data set: build the vorn_data target");
    return;
  }
  pc::Machine machine(virtual_machine(folder));
  vorn::ModuleRecord* m = vorn::MODLoadModule(vorn::dpmi::open(file));
  if (!m) {
    state.SkipWithError("module did not load");
    return;
  }
  Output out(m->channels);
  vorn::SeqModule = m;
  vorn::StartSequencer(m, kRate);
  vorn::MODSetMusicVolume(140);
  const int refills = 60 * kRate / vorn::kHalfBytes;  // one minute of output a round
  for (auto _ : state) {
    for (int r = 0; r < refills; ++r) benchmark::DoNotOptimize(vorn::PollOutput());
    benchmark::ClobberMemory();
  }
  double seconds = static_cast<double>(refills) * vorn::kHalfBytes / kRate;
  state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
  vorn::MODFreeModule(m);
}
BENCHMARK_CAPTURE(BM_MixModule, tecno_winn_4ch, kRealModules, "tecno-winn.mod")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixModule, mon_lapin_4ch, kRealModules, "mon-lapin_reg-zbb.mod")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixModule, rcore_4ch, kShowData, "rcore.dat")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MixModule, heaven_8ch, kShowData, "heaven.dat")->Unit(benchmark::kMillisecond);

}  // namespace
