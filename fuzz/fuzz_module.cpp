// Fuzzes the module loader, and plays whatever it accepts through the
// sequencer and the mixer for a few patterns' worth of ticks, so that every
// record the loader lets through is one the player can run on.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "fuzz_player_rig.h"
#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "sound/soundmod_module.h"
#include "system/dpmi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzz_player::Rig rig("module");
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
    vorn::MixChunk(rig.mixer.mix(), 64);
  }
  vorn::MODFreeModule(m);
  return 0;
}
