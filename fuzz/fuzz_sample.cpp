// Fuzzes the WAV loader, and plays whatever it accepts once on a voice.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "pc/machine.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_samples.h"
#include "sound/soundmod_setup.h"

namespace {

struct Rig {
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("vorn_fuzz_sample_" + std::to_string(::getpid()));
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
    vorn::sb = 0;  // sound on: the loader refuses nothing else
    vorn::MixVoices = 8;
    vorn::InitMixer();
    vorn::BuildMixTables();
    vorn::StartSequencer(nullptr, 22222);
  }
  ~Rig() { std::filesystem::remove_all(root); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Rig rig;
  {
    std::ofstream out(rig.root / "s.wav", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  vorn::SampleRecord* s = vorn::MODLoadSample("s.wav");
  if (!s) return 0;
  vorn::MODPlaySample(7, s);
  for (int i = 0; i < 16; ++i) vorn::MixChunk(rig.mix, 512);
  vorn::MODSTOPSAMPLE(7);
  vorn::MODFreeSample(s);
  return 0;
}
