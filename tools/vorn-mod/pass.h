// The length of one pass of a module, found by stepping the show's sequencer
// on its own, without mixing: the rows and their ticks are all that decide
// when each row starts to sound.
#pragma once

#include <cstdint>

#include "sound/soundmod_module.h"

namespace vorn_mod {

struct Pass {
  uint64_t samples;  // output samples until playback comes back to a row it played
  bool capped;       // the pass had not ended by `cap` samples
};

// Leaves the sequencer and the mixer's voices in a state that MODPlayModule
// replaces; call it while no output runs.
Pass measure_pass(vorn::ModuleRecord* module, uint64_t cap);

}  // namespace vorn_mod
