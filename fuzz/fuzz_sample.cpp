// Fuzzes the WAV loader, and plays whatever it accepts once on a voice.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz_player_rig.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_samples.h"
#include "sound/soundmod_setup.h"

namespace {

struct Rig : fuzz_player::Rig {
  Rig() : fuzz_player::Rig("sample") {
    vorn::sb = vorn::kSoundOn;  // the loader refuses everything with sound off
    vorn::MixVoices = 8;
    vorn::InitMixer();
    vorn::BuildMixTables();
    vorn::StartSequencer(nullptr, 22222);
  }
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
  for (int i = 0; i < 16; ++i) vorn::MixChunk(rig.mixer.mix(), 512);
  vorn::MODSTOPSAMPLE(7);
  vorn::MODFreeSample(s);
  return 0;
}
