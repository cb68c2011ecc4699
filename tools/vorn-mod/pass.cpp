#include "tools/vorn-mod/pass.h"

#include <bitset>

#include "sound/modplay_mixer.h"
#include "sound/modplay_sequencer.h"
#include "tools/vorn-mod/module_facts.h"

namespace vorn_mod {

namespace {

// The mixer mixes in chunks on a grid of this many samples and runs a tick
// when a chunk has reached or passed the tick's due sample.
constexpr uint64_t kTickGrid = 64;

uint64_t on_grid(uint64_t sample) { return (sample + kTickGrid - 1) / kTickGrid * kTickGrid; }

}  // namespace

Pass measure_pass(vorn::ModuleRecord* module, uint64_t cap) {
  vorn::InitMixer();
  vorn::MixRate = kRate;  // the tick length follows it
  vorn::SeqModule = module;
  vorn::StartSequencer(module, kRate);
  vorn::ClearTickCallback();  // ticks come from here only
  std::bitset<vorn::kPatternSlots * vorn::kRowsPerPattern> played;
  uint64_t due = 0;  // the next tick's due sample
  for (;;) {
    uint64_t at = on_grid(due);
    if (at >= cap) return {cap, true};
    vorn::SequencerTick();
    vorn::PlayerState s = vorn::CurrentPlayerState();
    if (s.tick == 0) {
      size_t row = static_cast<size_t>(s.order) * vorn::kRowsPerPattern + static_cast<size_t>(s.row);
      if (played[row]) return {at, false};
      played[row] = true;
    }
    due += vorn::SamplesPerTick;
  }
}

}  // namespace vorn_mod
