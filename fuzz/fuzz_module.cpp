// Fuzzes the module loader, and plays whatever it accepts through the
// sequencer and the mixer for a few patterns' worth of ticks, so that every
// record the loader lets through is one the player can run on.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "pc/machine.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_module.h"
#include "system/dpmi.h"

namespace {

struct Rig {
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("vorn_fuzz_module_" + std::to_string(::getpid()));
  pc::Machine machine{config(root)};
  alignas(256) int8_t volume[vorn::kVolumeTableBytes];
  int32_t mix[vorn::kHalfBytes];
  uint8_t clip[vorn::kClipTableBytes];
  uint8_t dma[vorn::kDmaBufferBytes];

  static pc::MachineConfig config(const std::filesystem::path& root) {
    std::filesystem::create_directories(root);
    pc::MachineConfig c;
    c.time = pc::TimeMode::virtual_;
    c.root = root;
    return c;
  }
  Rig() {
    vorn::MixBuffer = mix;
    vorn::ClipTable = clip;
    vorn::DmaBuffer = dma;
    vorn::VolumeTable = volume;
    vorn::MixRate = 22222;
  }
  ~Rig() { std::filesystem::remove_all(root); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  {
    std::ofstream out(rig.root / "m.dat", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vorn::ModuleRecord* m = vorn::MODLoadModule(vorn::dpmi::open("m.dat"));
  if (!m) return 0;
  vorn::MixVoices = m->channels;
  vorn::InitMixer();
  vorn::BuildMixTables();
  vorn::SeqModule = m;
  vorn::StartSequencer(m, 22222);
  for (int tick = 0; tick < 6 * 64 * 3; ++tick) {
    vorn::SequencerTick();
    vorn::MixChunk(rig.mix, 64);
  }
  vorn::MODFreeModule(m);
  return 0;
}
