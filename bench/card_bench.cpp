// vorn-mod rendering ten minutes of a real four-channel module to WAV, as a
// whole process (start, load, mixing through the emulated card in virtual
// time, file writing): its speed as a multiple of real time.
// scripts/real-modules.sh fetches the module; without it the benchmark skips.
//
// And the emulated machine alone under the same player's pattern: the card
// playing an auto-initialising ring while the program waits 20 ms and reads
// the DMA count, with no mixing and no file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "pc/audio_sink.h"
#include "pc/machine.h"
#include "pc/sound_blaster.h"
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

struct CountingSink : pc::AudioSink {
  void play(const uint8_t*, size_t count, int, pc::Ticks) override { bytes += count; }
  uint64_t bytes = 0;
};

struct PortWrite {
  uint16_t port;  // the card's ports as offsets from its base, marked kCard
  uint8_t value;
};
constexpr uint16_t kCard = 0x1000;
// Channel 1 round a 1024-byte ring at 0x10000 (auto-initialise), then the
// DSP: speaker on, 22222 Hz, single-cycle output of 65536 bytes.
constexpr PortWrite kStart[] = {
    {0x0A, 0x05},
    {0x0C, 0},
    {0x0B, 0x59},
    {0x02, 0x00},
    {0x02, 0x00},
    {0x03, 0xFF},
    {0x03, 0x03},
    {0x83, 0x01},
    {0x0A, 0x01},
    {kCard | pc::sb::kWrite, 0xD1},
    {kCard | pc::sb::kWrite, 0x40},
    {kCard | pc::sb::kWrite, 211},
    {kCard | pc::sb::kWrite, 0x14},
    {kCard | pc::sb::kWrite, 0xFF},
    {kCard | pc::sb::kWrite, 0xFF},
};

void write_all(pc::Machine& m, std::span<const PortWrite> writes) {
  for (const PortWrite& w : writes)
    m.outp(w.port & kCard ? static_cast<uint16_t>(m.config().sb_port + (w.port & 0xFF)) : w.port, w.value);
}

// The card's interrupt as the player takes it: end of interrupt, acknowledge,
// the next 65536 bytes.
void card_interrupt() {
  pc::Machine& m = pc::machine();
  m.outp(0x20, 0x20);
  m.inp(static_cast<uint16_t>(m.config().sb_port + pc::sb::kStatus));
  write_all(m, std::span(kStart).last(3));
}

// One iteration: 20 ms of virtual time and one reading of the DMA count as
// vorn-mod's player makes it (flip-flop, then the count twice, a byte at a
// time): the delivery points, the card's catching up and its ring watch.
void BM_CardRingPolledEvery20Ms(benchmark::State& state) {
  pc::MachineConfig config;
  config.time = pc::TimeMode::virtual_;
  pc::Machine m(config);
  CountingSink sink;
  m.sound_blaster()->attach_sink(&sink);
  uint8_t* ring = m.real(0x10000);
  for (int i = 0; i < 1024; ++i) ring[i] = static_cast<uint8_t>(i * 7);  // not one level: watched as music is
  m.set_vector(pc::Pic::kMasterBase + 5, {card_interrupt, 0});
  m.outp(0x21, static_cast<uint8_t>(m.inp(0x21) & ~(1u << 5)));
  write_all(m, kStart);
  for (auto _ : state) {
    m.wait_ms(20);
    m.outp(0x0C, 0);
    uint16_t count = 0;
    for (int i = 0; i < 4; ++i) count = static_cast<uint16_t>(count >> 8 | m.inp(0x03) << 8);
    benchmark::DoNotOptimize(count);
  }
  m.sound_blaster()->detach_sink(&sink);
  state.counters["bytes_a_poll"] =
      benchmark::Counter(static_cast<double>(sink.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CardRingPolledEvery20Ms)->Unit(benchmark::kMicrosecond);

}  // namespace
